// Weak stand-ins for the record's password functions, so this binary links while
// the record's own definitions are not built yet; the real (strong) definitions
// in moldcore replace them as soon as they exist. Test use only.
#include <QString>
#include <cstring>

#include "app/WizardPara.h"

__attribute__((weak)) void WizardPara::SetPassword(const QString& text)
{
    std::memset(password, 0, sizeof(password));
    const QByteArray u = text.toUtf8().left(int(sizeof(password)) - 1);
    std::memcpy(password, u.constData(), size_t(u.size()));
}

__attribute__((weak)) bool WizardPara::MatchPassword(const QString& text) const
{
    return QString::fromUtf8(password) == text;
}
