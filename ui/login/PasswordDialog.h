#pragma once
// The login box for a one-off confirmation: it leaves the main window's login
// level alone and keeps the level entered (0 none, 1 operator, 2 service), which
// its caller reads after exec(). The service entry always carries the
// date-and-hour suffix.

#include "ui/login/PasswordBox.h"

class PasswordDialog : public PasswordBox
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent);

    int resultLevel() const { return resultLevel_; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int resultLevel_ = 0;
};
