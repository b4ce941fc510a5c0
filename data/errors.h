#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failures that a handler does not catch itself: the error guard shows them
// in the standard error box and the program goes on.
class PraktikaError : public std::exception
{
public:
    explicit PraktikaError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
    }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the row-source engine and the database connection.
class EngineError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

// A value the engine refuses to store (too long, a character no text may
// hold); the database itself was not asked.
class ValueError : public EngineError
{
public:
    using EngineError::EngineError;
};

// A value that cannot become what was asked of it (a null turned into text).
class ConversionError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};
