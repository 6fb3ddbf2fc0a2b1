#pragma once
// Answers the program's modal boxes from a script, so that tests of code that
// asks the operator something never block. While an answerer lives, every
// warning box, question box (and its subclasses) and login box run with exec()
// takes the next step of the script as soon as its event loop runs:
//
//     ModalAnswerer answer;
//     answer.yes().confirm().password("1234");
//     ... code under test calls gpChooseBox->exec(), gpWarnBox->exec(), gpPasswordBox->exec() ...
//     EXPECT_EQ(answer.asked().size(), 3);
//
// Each box takes the next step (a warning box is confirmed whatever the step
// says). With the script used up: a warning box is confirmed, a question is answered No
// and a login box is cancelled. A login box that stays open after a password
// (a wrong entry) takes the next step, or is cancelled. Boxes shown without
// exec() (show()) are left alone.

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

class QDialog;

class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Asked
    {
        QString kind;  // "WarnBox", "ChooseBox" (or its subclass's name), "PasswordBox", "PasswordDialog"
        QString text;  // the message or question; empty for a login box
        QStringList buttons;   // the captions of its buttons on show, in their order
    };

    ModalAnswerer();
    ~ModalAnswerer() override;

    // Script steps, in the order the boxes will appear.
    ModalAnswerer& yes();               // question box: left button
    ModalAnswerer& no();                // question box: right button
    ModalAnswerer& confirm();           // warning box: Confirm
    ModalAnswerer& password(const QString& text);  // login box: type and confirm
    ModalAnswerer& cancel();            // login box or question box: Cancel / No

    // While aside, boxes are left to the test (answered by taps); the script waits.
    void standAside(bool aside) { aside_ = aside; }

    // Boxes answered so far, in order.
    const QList<Asked>& asked() const { return asked_; }
    // Script steps not used yet.
    int pending() const { return script_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Yes, No, Confirm, Password, Cancel };
    struct Step
    {
        Kind kind;
        QString text;
    };

    void answer(QPointer<QDialog> box, bool retry);

    QQueue<Step> script_;
    QList<Asked> asked_;
    bool aside_ = false;
};
