#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A stretch of a paragraph with one set of character attributes, as UNO
// reports them (weight 150 bold / 100 normal, posture 2 italic / 0 none,
// underline 1 single / 0 none, colour RGB, languages as "kk-KZ").
struct TextRun
{
    QString text;
    QString fontName;
    double height = 0;
    double weight = 0;
    int posture = 0;
    int underline = 0;
    int color = 0;
    QString language;        // of Western script: Latin, Cyrillic
    QString asianLanguage;   // of Chinese, Japanese, Korean
    QString complexLanguage; // of Arabic, Hebrew, Thai, Indic scripts

    bool sameLook(const TextRun &other) const;
    QString toString() const;
};

struct Paragraph
{
    QString text;
    QList<TextRun> runs; // only runs with text; neighbours that look alike are one
};

struct OfficeDocument
{
    QString url; // empty for a new, unsaved document
    QList<Paragraph> paragraphs;
    QStringList texts() const;
};

// The bytes of the file at path; empty when it cannot be read.
QByteArray fileContents(const QString &path);

// An office of a test suite's own: a private pipe and a throw-away profile,
// started headless by the office layer on first use and ended with the suite.
class TestOffice
{
public:
    TestOffice();
    ~TestOffice();

    // Why the office tests cannot run here; empty when they can.
    static QString unavailableReason();

    // Starts the office (as a print-out would) and reports failures.
    void start();
    // Every document open in the office, read back.
    QList<OfficeDocument> documents();
    int documentCount();
    // Closes every document, so each test starts from an empty office.
    void closeAll();
    // Saves the only open document as the student's save would: to its own
    // location, or as the file at path, which becomes its location. Empty
    // when that worked, else why not.
    QString saveOnlyDocument();
    QString saveOnlyDocumentAs(const QString &path);
    // Ends the office, as a student quitting it would.
    void end();

private:
    QTemporaryDir m_profile;
};
