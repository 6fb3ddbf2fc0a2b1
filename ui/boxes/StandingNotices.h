#pragma once
// What the warning box shows without blocking: the notices that stand now (a
// fault that lasts, a lost camera, no input signal, the start-up notice), each
// under the key of whoever raised it. Oldest first; a notice raised again under
// its key keeps its place and takes the new text; the same text under two keys
// is shown once.

#include <QString>
#include <QStringList>
#include <QVector>

class StandingNotices
{
public:
    // Each returns whether what the box shows changed.
    bool raise(const QString& key, const QString& text);
    bool end(const QString& key);

    bool empty() const { return entries_.isEmpty(); }
    bool stands(const QString& key) const;
    // The texts to show, oldest first, each once.
    QStringList texts() const;
    // The texts one under another, as the box draws them.
    QString joined() const;

private:
    struct Entry
    {
        QString key;
        QString text;
    };
    QVector<Entry> entries_;
};
