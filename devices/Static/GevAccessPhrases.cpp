/*
 * Reads the two vendor command phrases from the settings file afresh on each call, and returns
 * either a complete phrase or an empty string.
 */
#include "devices/Static/GevAccessPhrases.h"

#include <QFile>
#include <QSettings>
#include <QtDebug>

#include "devices/Static/GevGvcp.h"

namespace {
const char* const kSettingsFile = "gvcp.ini";

std::string phrase(const char* key, int size)
{
    QByteArray value;
    if (QFile::exists(kSettingsFile))
        value = QSettings(kSettingsFile, QSettings::IniFormat).value(key).toString().toLatin1();
    // A missing file or key leaves value empty, which fails this length test like a phrase of the
    // wrong size.
    bool printable = value.size() == size;
    for (char c : value)
        printable = printable && c >= 0x20 && c < 0x7F;
    if (!printable) {
        // The message names the key and the expected size, but not the value read.
        qWarning().noquote() << QString("gvcp: no usable access phrase (key \"%1\" of %2: %3 printable characters)")
                                    .arg(key, kSettingsFile)
                                    .arg(size);
        return std::string();
    }
    return std::string(value.constData(), size_t(value.size()));
}
}  // namespace

std::string GevBootloaderPhrase() { return phrase("bootloader_phrase", kGevBootloaderPhraseSize); }

std::string GevAgingPhrase() { return phrase("aging_phrase", kGevAgingPhraseSize); }
