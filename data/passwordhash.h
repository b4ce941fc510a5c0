#pragma once

#include <QString>

// The administrator password is kept only as a salted PBKDF2-SHA256 hash,
// stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64 parts).
namespace PasswordHash {

QString make(const QString &password, int iterations = 120000);
bool verify(const QString &password, const QString &stored);
// A PostgreSQL SCRAM-SHA-256 verifier for a server login's password, so that
// the password itself never travels in a statement or a server's log.
QString scramVerifier(const QString &password);
// A new random password for a login that no person types: a computer's own.
QString randomSecret();

} // namespace PasswordHash
