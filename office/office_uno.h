#pragma once

// The office over UNO: the connection the word-processor module's application
// objects use, open to tests that read the produced documents back. Nothing
// here keeps options: each call is handed the ones in force, the pipe name
// resolved.
#include "office/office.h"

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <QString>

namespace office::uno {

inline rtl::OUString toUno(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), sal_Int32(text.size()));
}

inline QString fromUno(const rtl::OUString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getStr()), text.getLength());
}

// The office's component context over a new connection on
// options.pipeName. When no office answers it is started and waited for if
// start is true; otherwise, and when it does not come up in time, OfficeError
// is thrown.
com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> connectContext(const Options &options,
                                                                                       bool start);
// The desktop of that office.
com::sun::star::uno::Reference<com::sun::star::frame::XDesktop2> connectDesktop(const Options &options,
                                                                                 bool start);

// The installed office's soffice, empty when there is none.
QString officeExecutable();

// Ends the office connectDesktop started in this process, if it did; with
// unlessShowing, not while it shows a document in a window.
void terminateStartedOffice(const Options &options, bool unlessShowing);

// "\n\nПодробности: " and the exception's message, empty when it has none.
QString detailOf(const com::sun::star::uno::Exception &e);

// A colour in the old word processor's numbers (blue, green, red from the
// high byte down) as UNO's RGB; its "automatic" as UNO's automatic (-1).
sal_Int32 toUnoColor(int wordColor);

} // namespace office::uno
