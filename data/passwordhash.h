#pragma once

#include <QString>

// The administrator password is kept only as a salted PBKDF2-SHA256 hash,
// stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64 parts).
namespace PasswordHash {

QString make(const QString &password, int iterations = 120000);
bool verify(const QString &password, const QString &stored);

} // namespace PasswordHash
