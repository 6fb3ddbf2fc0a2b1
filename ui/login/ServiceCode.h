#pragma once
// The service login code: a four-digit setting of the installation, kept apart
// from the system parameters and never shown. Only a salted PBKDF2-SHA256 hash of
// it is stored, in "servicecode.ini" of the program folder (key "service/code",
// text "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>").
//
// Only the build and the installer write the file: laying out the program folder
// (tools/servicecode --default) writes the default code kDefaultCode when the file
// is missing, and the installer sets the machine's own code with
// "servicecode <four digits>" in the program folder. The running program never
// writes it: a missing or unreadable file refuses the service login (logged), so
// deleting the file cannot bring the default code back. The file is owner-only (0600).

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
    // Build and installer only: creates the file with the default code when it is
    // missing; false when it neither exists nor can be written.
    static bool writeDefaultIfMissing();
    // Stores a new code (exactly four digits); false for any other text or a write failure.
    static bool setCode(const QString& code);
    // Whether text is the stored code; false (logged) when the file is missing or
    // holds no readable code.
    static bool matches(const QString& text);

    // Whether an entered login text is the service entry: the code alone, or, with
    // withHour, the code followed by now as "MMddhh" (month, day, 24-hour hour).
    static bool matchesEntry(const QString& entered, const QDateTime& now, bool withHour);

    // Stored form of a code with a given salt.
    static QString storedForm(const QString& code, const QByteArray& salt, int iterations);
};
