#pragma once
// Four-field IPv4 editor of the dialog kit (the network pages use EditIP).
// Each field takes 0..255; the period key moves to the next field. Every text
// change emits sigChangeStr with the address.

#include <QString>
#include <QWidget>

class QLineEdit;

class IPAddressEdite : public QWidget
{
    Q_OBJECT
public:
    explicit IPAddressEdite(QWidget* parent);

    // The four fields joined with "."; an empty field reads as 0 ("10" and three
    // empty fields give "10.0.0.0").
    QString getAddress() const;
    // Splits at "." dropping empty parts: exactly four parts fill the fields in
    // order, anything else puts "0" in every field.
    void setAddress(QString address);
    void setReadOnly(bool readOnly);

    QLineEdit* field(int i) const { return fields_[i]; }

signals:
    void sigChangeStr(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* fields_[4] = {};
};
