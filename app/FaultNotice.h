#pragma once
// Faults the operator must be told of while they last: the IO board's link,
// picture saving, a statistics commit, a template that cannot be read, regions
// outside the camera's view. Any thread raises or clears a fault by its key.
// The first raise of an episode reaches the sink once (the main window writes a
// record line and shows the text in the warning box); raising it again while it
// stands changes nothing; a clear ends the episode, and the next raise is a new
// one. Without a sink the fault is only logged.

#include <QString>
#include <QStringList>

class FaultNotice
{
public:
    class Sink
    {
    public:
        // Called on the raising thread; the sink moves to its own thread itself.
        virtual void faultRaised(const QString& key, const QString& text) = 0;
        // text: the cleared fault's text.
        virtual void faultCleared(const QString& key, const QString& text) = 0;
        // A standing fault's text changed (what it names changed; no new episode).
        virtual void faultRetold(const QString& key, const QString& text) { (void)key, (void)text; }

    protected:
        ~Sink() = default;
    };

    // Raises the fault `key` with `text`. True when this begins an episode.
    static bool raise(const QString& key, const QString& text);
    // The standing fault `key` says text now (no new episode, no new record
    // line). False when it does not stand.
    static bool retell(const QString& key, const QString& text);
    // Ends the episode of `key`. True when the fault was standing.
    static bool clear(const QString& key);
    static bool standing(const QString& key);
    // The texts of the standing faults, oldest first.
    static QStringList standingTexts();

    // The sink in use (the main window), or null.
    static void setSink(Sink* sink);
    static Sink* sink();
    // Forgets every standing fault without telling the sink (a new window, a test).
    static void reset();
};
