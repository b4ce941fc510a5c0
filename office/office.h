#pragma once

#include "data/errors.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The word-processor calls the program makes, after the old automation
// interface: an application with its documents and its selection.
namespace office {

// The word processor is missing, does not start, or a call failed.
class OfficeError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

class Font
{
public:
    virtual ~Font() = default;
    virtual void setName(const QString &name) = 0;
    virtual void setSize(int size) = 0;
    virtual void setBold(bool bold) = 0;
    // Any number but 0 is italic.
    virtual void setItalic(int italic) = 0;
    virtual void setUnderline(bool underline) = 0;
    // In the old word processor's colour numbers: 255 is red, 0 black,
    // -16777216 automatic.
    virtual void setColor(int color) = 0;
};

// The insertion point, at the end of the document's text (all of a new
// document). Font settings and languages hold for the text typed after
// them, across paragraph ends, until changed. What is typed is gathered and
// reaches the document in one go with send() or when the object is
// released; a document closed or an office ended meanwhile fails the next
// paragraph end, font setting or send() at once.
class Selection
{
public:
    virtual ~Selection() = default;
    // Everything typed so far into the document; a failure shows here,
    // where a release could only drop it.
    virtual void send() = 0;
    // A font object fetched anew from the selection.
    virtual std::unique_ptr<Font> font() = 0;
    // The text is marked as written in language, so that the word processor
    // checks its spelling and hyphenates it by that language's rules.
    virtual void typeText(const QString &text, const QLocale &language) = 0;
    virtual void typeParagraph() = 0;
};

class Documents
{
public:
    virtual ~Documents() = default;
    // Opens a new, untitled document made from the file at path, in a window
    // of its own, shown whatever Visible says: saving it asks where to, so
    // the file itself is never overwritten. A null path fails.
    virtual void open(const QVariant &path) = 0;
    // A new blank document in a window of its own; the selection then types
    // into it.
    virtual void add() = 0;
};

class Application
{
public:
    virtual ~Application() = default;
    // Shows or hides the window of the document added or opened last and of
    // those added after it (false at first, as with the old word processor).
    virtual void setVisible(bool visible) = 0;
    virtual std::unique_ptr<Documents> documents() = 0;
    // The insertion point of the document added or opened last; fails when
    // there is none or it is not a text document.
    virtual std::unique_ptr<Selection> selection() = 0;
};

// "Create the application object": connects to the word processor, starting
// it when none answers. Every call gives a new object. Throws OfficeError.
// The calls over UNO live in the module praktika_office beside the program,
// loaded on first use, so that the program starts without the office's
// libraries and runs when they are missing.
std::unique_ptr<Application> createApplication();

// Whether this build can reach a word processor at all: it was built with
// the office's SDK and its word-processor module loads.
bool isAvailable();

// The office program this build starts, empty when it is not installed or
// the module does not load.
QString officeExecutable();

// How the office is reached. The program keeps the defaults; tests and
// benchmarks use an office of their own with a throw-away profile.
struct Options
{
    QString program;        // empty: the installed office's soffice
    QString pipeName;       // empty: one pipe per user, "praktika-<uid>"
    QString profileFolder;  // empty: the program's own office profile, in the user's data folder
    std::optional<bool> headless; // unset: headless exactly when there is no display
    int startTimeoutMs = 60000;
    QString moduleFolder;   // where the module is loaded from; empty: the program's folder
};
void setOptions(const Options &options);
Options options();
QString effectivePipeName();
// options() with the pipe name and the profile folder filled in: what the
// module is handed with every call.
Options effectiveOptions();

// Ends the office this process started, if it did (tests, benchmarks, the
// setup command); an office that was running already is never ended.
void terminateStartedOffice();
// The same when the program ends, unless that office shows a document in a
// window (a print-out the user has not saved, a document the user opened in
// it since): then it stays, as if the user had started it.
void endStartedOffice();

} // namespace office
