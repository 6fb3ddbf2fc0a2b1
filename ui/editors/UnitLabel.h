#pragma once
// The unit shown inside a touch field, to the right of its centred text: the
// field's right text margin makes room for it, and it follows the text's width.

#include <QLabel>
#include <QString>

class QLineEdit;

class UnitLabel : public QLabel
{
    Q_OBJECT
public:
    // Becomes a child of field, laid out at the field's right end; it follows
    // every change of the field's text.
    UnitLabel(const QString& unit, QLineEdit* field);

public slots:
    // Moves the label beside the field's text.
    void follow(const QString& text);

private:
    QLineEdit* field_ = nullptr;
    int fontSize_ = 27;
};
