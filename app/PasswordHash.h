#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-SHA256 hashes of passwords and codes. The stored text is
// "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and hash written as base64 or hex
// (each store keeps the encoding it has always used).
namespace PasswordHash {

enum class Encoding { Base64, Hex };

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;
extern const char kPrefix[];  // "pbkdf2-sha256$"

QByteArray derive(const QString& text, const QByteArray& salt, int iterations);
QByteArray randomSalt();
// Constant-time comparison of two byte strings.
bool sameBytes(const QByteArray& a, const QByteArray& b);
QString storedForm(const QString& text, const QByteArray& salt, int iterations, Encoding enc);
QString make(const QString& text, int iterations, Encoding enc);
// False for text that is not a well-formed stored hash or whose hash differs.
bool verify(const QString& text, const QByteArray& stored, Encoding enc);

}  // namespace PasswordHash
