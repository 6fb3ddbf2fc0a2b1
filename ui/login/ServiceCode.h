#pragma once
// The service login code: a four-digit setting of the installation, kept apart
// from the system parameters and never shown. Only a salted PBKDF2-SHA256 hash of
// it is stored, in "servicecode.ini" of the program folder (key "service/code",
// text "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>").
//
// The file is written when the program folder is laid out (tools/servicecode) or,
// failing that, on first use, with the default code kDefaultCode; the installer
// sets the machine's own code with "servicecode <four digits>" in the program folder.

#include <QDateTime>
#include <QString>

class ServiceCode
{
public:
    static constexpr const char* kFileName = "servicecode.ini";
    static constexpr const char* kDefaultCode = "7410";
    static constexpr int kIterations = 20000;

    // The setting file in the program folder (the working directory).
    static QString filePath();
    // Creates the file with the default code when it is missing; false when it
    // neither exists nor can be written.
    static bool ensureFile();
    // Stores a new code (exactly four digits); false for any other text or a write failure.
    static bool setCode(const QString& code);
    // Whether text is the stored code.
    static bool matches(const QString& text);

    // Whether an entered login text is the service entry: the code alone, or, with
    // withHour, the code followed by now as "MMddhh" (month, day, 24-hour hour).
    static bool matchesEntry(const QString& entered, const QDateTime& now, bool withHour);

    // Stored form of a code with a given salt.
    static QString storedForm(const QString& code, const QByteArray& salt, int iterations);
};
