// The word-processor module: the application objects over LibreOffice
// Writer's UNO API, handed to the program through one table of calls. The
// program loads it on the first print-out, so that start-up does not pay for
// the office's libraries and a missing office cannot stop the program.
#include "office/office_module.h"
#include "office/office_uno.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <string>

using namespace com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace office::uno {

namespace {

// Runs one UNO call; its failure becomes an OfficeError that says what was
// being done, in words the student understands.
template <typename F>
auto call(const QString &what, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const css::lang::DisposedException &e) {
        throw OfficeError(QStringLiteral("Связь с LibreOffice Writer потеряна (%1): окно документа закрыто "
                                         "или LibreOffice завершил работу.")
                              .arg(what) +
                          detailOf(e));
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("LibreOffice Writer не выполнил действие: %1.").arg(what) + detailOf(e));
    }
}

// What an application object and the objects it hands out share.
struct State
{
    Reference<frame::XDesktop2> desktop;
    bool visible = false;
    Reference<lang::XComponent> active; // the document added or opened last
};

void setWindowVisible(const Reference<lang::XComponent> &document, bool visible)
{
    const Reference<frame::XModel> model(document, UNO_QUERY_THROW);
    const Reference<frame::XController> controller = model->getCurrentController();
    if (!controller.is())
        return;
    const Reference<frame::XFrame> frame = controller->getFrame();
    if (frame.is() && frame->getContainerWindow().is())
        frame->getContainerWindow()->setVisible(visible);
}

// As a template, the file is only read: the new document has no location,
// so a save asks where to put it instead of overwriting the file.
Reference<lang::XComponent> load(State &state, const OUString &url, bool hidden, bool asTemplate)
{
    css::uno::Sequence<beans::PropertyValue> properties(2);
    properties.getArray()[0].Name = OUString("Hidden");
    properties.getArray()[0].Value <<= hidden;
    properties.getArray()[1].Name = OUString("AsTemplate");
    properties.getArray()[1].Value <<= asTemplate;
    return state.desktop->loadComponentFromURL(url, OUString("_blank"), 0, properties);
}

// The office keeps one language for each of its three kinds of script: a
// text in Chinese, Japanese or Korean takes the Asian one, one in a script
// that is shaped or written right to left the complex one, all else (Latin,
// Cyrillic, Greek) the Western one.
const char *languageProperty(QLocale::Script script)
{
    switch (script) {
    case QLocale::HanScript:
    case QLocale::SimplifiedHanScript:
    case QLocale::TraditionalHanScript:
    case QLocale::HanWithBopomofoScript:
    case QLocale::BopomofoScript:
    case QLocale::JapaneseScript:
    case QLocale::HiraganaScript:
    case QLocale::KatakanaScript:
    case QLocale::KoreanScript:
    case QLocale::HangulScript:
    case QLocale::YiScript:
        return "CharLocaleAsian";
    case QLocale::ArabicScript:
    case QLocale::HebrewScript:
    case QLocale::SyriacScript:
    case QLocale::ThaanaScript:
    case QLocale::DevanagariScript:
    case QLocale::BanglaScript:
    case QLocale::GurmukhiScript:
    case QLocale::GujaratiScript:
    case QLocale::OdiaScript:
    case QLocale::TamilScript:
    case QLocale::TeluguScript:
    case QLocale::KannadaScript:
    case QLocale::MalayalamScript:
    case QLocale::SinhalaScript:
    case QLocale::ThaiScript:
    case QLocale::LaoScript:
    case QLocale::TibetanScript:
    case QLocale::MyanmarScript:
    case QLocale::KhmerScript:
        return "CharLocaleComplex";
    default:
        return "CharLocale";
    }
}

lang::Locale toUnoLocale(const QLocale &language)
{
    lang::Locale locale;
    locale.Language = toUno(QLocale::languageToCode(language.language()));
    if (language.territory() != QLocale::AnyTerritory)
        locale.Country = toUno(QLocale::territoryToCode(language.territory()));
    return locale;
}

// Where the typing goes: a text cursor of our own at the end of the
// document's text, so a click into the document while we type cannot move
// where the text goes. Attributes set on it hold for what is typed after.
//
// Every call crosses into the office's process, so typed text and the
// attributes set before it wait here: the attributes go in one call right
// before the text, and the text with the paragraph end or attribute change
// that follows it. A line in two looks and two languages thus costs the same
// calls as one in two looks. A paragraph end is typed as CR; the office's own
// paragraph-break call brings the office down when the document was closed
// meanwhile, this one fails cleanly.
class Typist
{
public:
    explicit Typist(const Reference<lang::XComponent> &document)
    {
        call(QStringLiteral("переход к месту ввода"), [&] {
            const Reference<text::XTextDocument> textDocument(document, css::uno::UNO_QUERY);
            if (!textDocument.is())
                throw OfficeError(QStringLiteral("Открытый документ не текстовый: в него нельзя вводить текст."));
            m_text = textDocument->getText();
            const Reference<text::XTextCursor> cursor = m_text->createTextCursorByRange(m_text->getEnd());
            m_cursor.set(cursor.get());
            m_properties.set(cursor, UNO_QUERY_THROW);
            // An opened document may end in a paragraph with text.
            m_paragraphHasText = !Reference<text::XParagraphCursor>(cursor, UNO_QUERY_THROW)->isStartOfParagraph();
        });
    }

    void type(const QString &text, const QLocale &language)
    {
        if (!m_language || *m_language != language) {
            if (!m_pending.isEmpty())
                flush();
            set(languageProperty(language.script()), css::uno::Any(toUnoLocale(language)));
            m_language = language;
        }
        m_pending += text;
    }

    void paragraph()
    {
        m_pending += QLatin1Char('\r');
        flush();
    }

    // All the names set to value, for the text typed after; what was typed
    // before goes first, in the attributes it was typed in.
    void setAttributes(std::initializer_list<const char *> names, const css::uno::Any &value)
    {
        if (!m_pending.isEmpty())
            flush();
        for (const char *name : names)
            set(name, value);
    }

    void flush()
    {
        if (!m_attributes.empty()) {
            // The names go in sorted order, as the office wants them.
            css::uno::Sequence<OUString> keys(sal_Int32(m_attributes.size()));
            css::uno::Sequence<css::uno::Any> values(sal_Int32(m_attributes.size()));
            int i = 0;
            for (const auto &[name, value] : m_attributes) {
                keys.getArray()[i] = OUString::createFromAscii(name.c_str());
                values.getArray()[i] = value;
                ++i;
            }
            for (const auto &entry : m_attributes) {
                if (m_paragraphHasText)
                    m_setWithinParagraph.insert(entry.first);
                else
                    m_setWithinParagraph.erase(entry.first);
            }
            m_attributes.clear();
            call(QStringLiteral("оформление текста"), [&] { m_properties->setPropertyValues(keys, values); });
        }
        if (m_pending.isEmpty())
            return;
        const bool newParagraph = m_pending.endsWith(QLatin1Char('\r'));
        const OUString text = toUno(m_pending);
        m_pending.clear();
        call(QStringLiteral("ввод текста"), [&] { m_text->insertString(m_cursor, text, false); });
        m_paragraphHasText = !newParagraph;
        // A new paragraph takes the attributes its predecessor began with, not
        // those changed within it: these are set again with the next text.
        if (newParagraph) {
            for (const std::string &name : m_setWithinParagraph)
                m_attributes.emplace(name, m_inForce[name]);
            m_setWithinParagraph.clear();
        }
    }

private:
    void set(const std::string &name, const css::uno::Any &value)
    {
        m_attributes[name] = value;
        m_inForce[name] = value;
    }

    Reference<text::XText> m_text;
    Reference<text::XTextRange> m_cursor;
    Reference<beans::XMultiPropertySet> m_properties;
    QString m_pending;
    std::map<std::string, css::uno::Any> m_attributes; // set since the last text went in
    std::map<std::string, css::uno::Any> m_inForce;    // every attribute set, as last set
    std::set<std::string> m_setWithinParagraph;         // after text in the present paragraph
    bool m_paragraphHasText = false;
    std::optional<QLocale> m_language; // the cursor's, once set
};

class UnoFont : public Font
{
public:
    explicit UnoFont(std::shared_ptr<Typist> typist) : m_typist(std::move(typist)) {}

    void setName(const QString &name) override
    {
        m_typist->setAttributes({"CharFontName"}, css::uno::Any(toUno(name)));
    }
    void setSize(int size) override
    {
        m_typist->setAttributes({"CharHeight", "CharHeightAsian"}, css::uno::Any(float(size)));
    }
    void setBold(bool bold) override
    {
        m_typist->setAttributes({"CharWeight", "CharWeightAsian"},
                                css::uno::Any(bold ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL));
    }
    void setItalic(int italic) override
    {
        m_typist->setAttributes({"CharPosture", "CharPostureAsian"},
                                css::uno::Any(italic != 0 ? awt::FontSlant_ITALIC : awt::FontSlant_NONE));
    }
    void setUnderline(bool underline) override
    {
        m_typist->setAttributes({"CharUnderline"},
                                css::uno::Any(underline ? awt::FontUnderline::SINGLE : awt::FontUnderline::NONE));
    }
    void setColor(int color) override
    {
        m_typist->setAttributes({"CharColor"}, css::uno::Any(toUnoColor(color)));
    }

private:
    std::shared_ptr<Typist> m_typist;
};

// While the selection lives the document is not laid out anew after every
// call, which would make a long list crawl; it is when the selection is let go.
class UnoSelection : public Selection
{
public:
    explicit UnoSelection(const Reference<lang::XComponent> &document)
        : m_typist(std::make_shared<Typist>(document))
    {
        call(QStringLiteral("переход к месту ввода"), [&] {
            m_model.set(document, UNO_QUERY_THROW);
            m_model->lockControllers();
        });
    }

    ~UnoSelection() override
    {
        try {
            m_typist->flush();
        } catch (const OfficeError &) {
            // Only text typed last with nothing after it gets here; the
            // document is gone with it.
        }
        try {
            m_model->unlockControllers();
        } catch (const css::uno::Exception &) {
        }
    }

    std::unique_ptr<Font> font() override { return std::make_unique<UnoFont>(m_typist); }
    void typeText(const QString &text, const QLocale &language) override { m_typist->type(text, language); }
    void typeParagraph() override { m_typist->paragraph(); }

private:
    std::shared_ptr<Typist> m_typist;
    Reference<frame::XModel> m_model;
};

class UnoDocuments : public Documents
{
public:
    explicit UnoDocuments(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void open(const QVariant &path) override
    {
        if (path.isNull() || !path.canConvert<QString>())
            throw OfficeError(QStringLiteral("Документ не открыт: у выбранной записи не указан файл."));
        const QString file = path.toString();
        const QString shown = QDir::toNativeSeparators(file);
        if (file.isEmpty())
            throw OfficeError(QStringLiteral("Документ не открыт: у выбранной записи не указан файл."));
        const QString url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
        const QString cannot = QStringLiteral("LibreOffice Writer не смог открыть документ «%1»").arg(shown);
        const Reference<lang::XComponent> document = call(QStringLiteral("открытие документа «%1»").arg(shown), [&] {
            try {
                return load(*m_state, toUno(url), false, true);
            } catch (const lang::IllegalArgumentException &e) {
                throw OfficeError(cannot + QStringLiteral(": файла нет или его формат не распознан.") + detailOf(e));
            }
        });
        if (!document.is())
            throw OfficeError(cannot + QLatin1Char('.'));
        m_state->active = document;
    }

    void add() override
    {
        const Reference<lang::XComponent> document = call(QStringLiteral("создание документа"), [&] {
            return load(*m_state, OUString("private:factory/swriter"), !m_state->visible, false);
        });
        if (!document.is())
            throw OfficeError(QStringLiteral("LibreOffice Writer не создал новый документ."));
        m_state->active = document;
    }

private:
    std::shared_ptr<State> m_state;
};

class UnoApplication : public Application
{
public:
    explicit UnoApplication(Reference<frame::XDesktop2> desktop) : m_state(std::make_shared<State>())
    {
        m_state->desktop = std::move(desktop);
    }

    void setVisible(bool visible) override
    {
        m_state->visible = visible;
        if (m_state->active.is())
            call(QStringLiteral("показ окна"), [&] { setWindowVisible(m_state->active, visible); });
    }

    std::unique_ptr<Documents> documents() override { return std::make_unique<UnoDocuments>(m_state); }

    std::unique_ptr<Selection> selection() override
    {
        if (!m_state->active.is())
            throw OfficeError(QStringLiteral("В LibreOffice Writer нет документа для ввода текста."));
        return std::make_unique<UnoSelection>(m_state->active);
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

std::unique_ptr<Application> createApplication(const Options &options)
{
    return std::make_unique<UnoApplication>(connectDesktop(options, true));
}

} // namespace office::uno

extern "C" Q_DECL_EXPORT const office::module::Calls *praktika_office_calls()
{
    static const office::module::Calls calls{office::module::Version, office::uno::createApplication,
                                             office::uno::officeExecutable, office::uno::terminateStartedOffice};
    return &calls;
}
