#pragma once

#include "data/errors.h"

#include <QString>
#include <QVariant>

#include <memory>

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
    virtual void setItalic(int italic) = 0;
    virtual void setUnderline(bool underline) = 0;
    // In the old word processor's colour numbers: 255 is red, 0 black.
    virtual void setColor(int color) = 0;
};

class Selection
{
public:
    virtual ~Selection() = default;
    // A font object fetched anew from the selection.
    virtual std::unique_ptr<Font> font() = 0;
    virtual void typeText(const QString &text) = 0;
    virtual void typeParagraph() = 0;
};

class Documents
{
public:
    virtual ~Documents() = default;
    // Opens the document at path in a window of its own; a null path fails.
    virtual void open(const QVariant &path) = 0;
    // A new blank document; the selection then types into it.
    virtual void add() = 0;
};

class Application
{
public:
    virtual ~Application() = default;
    virtual void setVisible(bool visible) = 0;
    virtual std::unique_ptr<Documents> documents() = 0;
    virtual std::unique_ptr<Selection> selection() = 0;
};

// "Create the application object": connects to the word processor, starting
// it when none answers. Throws OfficeError.
std::unique_ptr<Application> createApplication();

// Whether this build can reach a word processor at all.
bool isAvailable();

} // namespace office
