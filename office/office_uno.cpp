// The word-processor module: the application objects over LibreOffice
// Writer's UNO API, handed to the program through one table of calls. The
// program loads it on the first print-out, so that start-up does not pay for
// the office's libraries and a missing office cannot stop the program.
#include "office/office_module.h"
#include "office/office_uno.h"

#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/XDocumentInsertable.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTerminateListener.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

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
// Cyrillic, Greek) the Western one. The names are those of the document
// format's attributes for the language and its country.
std::pair<const char *, const char *> languageAttributes(QLocale::Script script)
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
        return {"style:language-asian", "style:country-asian"};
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
        return {"style:language-complex", "style:country-complex"};
    default:
        return {"fo:language", "fo:country"};
    }
}

// The character attributes in force, as the document format writes them:
// each as last set, those never set left to the new document.
using Look = std::map<QString, QString>;

// Escapes text for an attribute value or element content.
void appendEscaped(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
}

// What was typed and not yet sent: paragraphs of stretches of text, each
// stretch in one look, written out as the content of an OpenDocument text.
class Gathered
{
public:
    bool isEmpty() const { return m_paragraphs.size() == 1 && m_paragraphs.front().empty(); }

    void add(const QString &text, const Look &look)
    {
        if (text.isEmpty())
            return;
        int style = int(std::find(m_looks.begin(), m_looks.end(), look) - m_looks.begin());
        if (style == int(m_looks.size()))
            m_looks.push_back(look);
        auto &runs = m_paragraphs.back();
        if (!runs.empty() && runs.back().style == style)
            runs.back().text += text;
        else
            runs.push_back({style, text});
    }

    void endParagraph() { m_paragraphs.emplace_back(); }

    void clear()
    {
        m_paragraphs.assign(1, {});
        m_looks.clear();
    }

    // The document's content.xml.
    QByteArray content() const
    {
        QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
            " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
            " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
            " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
            " office:version=\"1.3\"><office:automatic-styles>");
        for (size_t i = 0; i < m_looks.size(); ++i) {
            xml += QStringLiteral("<style:style style:name=\"T%1\" style:family=\"text\"><style:text-properties")
                       .arg(i + 1);
            for (const auto &[name, value] : m_looks[i]) {
                xml += QLatin1Char(' ') + name + QLatin1String("=\"");
                appendEscaped(xml, value);
                xml += QLatin1Char('"');
            }
            xml += QLatin1String("/></style:style>");
        }
        xml += QLatin1String("</office:automatic-styles><office:body><office:text>");
        for (const auto &runs : m_paragraphs) {
            xml += QLatin1String("<text:p>");
            QString text;
            for (const Run &run : runs)
                text += run.text;
            qsizetype at = 0; // where the run starts in the paragraph's text
            for (const Run &run : runs) {
                xml += QStringLiteral("<text:span text:style-name=\"T%1\">").arg(run.style + 1);
                appendContent(xml, text, at, at + run.text.size());
                xml += QLatin1String("</text:span>");
                at += run.text.size();
            }
            xml += QLatin1String("</text:p>");
        }
        xml += QLatin1String("</office:text></office:body></office:document-content>");
        return xml.toUtf8();
    }

private:
    struct Run
    {
        int style;
        QString text;
    };

    // text[from, to) as element content, every character kept: the format
    // folds a space at the start or end of a paragraph or beside another, so
    // those are written as space elements; a tab and a line break have their
    // own, and characters XML cannot hold are left out.
    static void appendContent(QString &xml, const QString &text, qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = text.at(i);
            if (c == u' ') {
                const bool plain = i > 0 && i + 1 < text.size() && text.at(i - 1) != u' ' && text.at(i + 1) != u' ';
                xml += plain ? QStringLiteral(" ") : QStringLiteral("<text:s/>");
            } else if (c == u'\t') {
                xml += QLatin1String("<text:tab/>");
            } else if (c == u'\n') {
                xml += QLatin1String("<text:line-break/>");
            } else if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
                continue;
            } else if (c.isSurrogate()) {
                const bool pair = c.isHighSurrogate() ? i + 1 < to && text.at(i + 1).isLowSurrogate()
                                                      : i > from && text.at(i - 1).isHighSurrogate();
                if (pair)
                    xml += c;
            } else {
                appendEscaped(xml, QStringView(&c, 1));
            }
        }
    }

    std::vector<std::vector<Run>> m_paragraphs{1};
    std::vector<Look> m_looks;
};

// A ZIP archive of the files (name, bytes) in this order, stored without
// compression: what an OpenDocument package needs, its "mimetype" first.
QByteArray storedZip(const std::vector<std::pair<QByteArray, QByteArray>> &files)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char b : bytes)
            c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    const auto put16 = [](QByteArray &out, quint32 v) {
        out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    const auto put32 = [&](QByteArray &out, quint32 v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    // 1 January 1980, the earliest time the format has.
    constexpr quint32 Time = 0, Date = (0 << 9) | (1 << 5) | 1;
    QByteArray zip, directory;
    for (const auto &[name, bytes] : files) {
        const quint32 crc = crc32(bytes), size = quint32(bytes.size()), offset = quint32(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 10); // version needed: stored
        put16(zip, 0);  // flags
        put16(zip, 0);  // stored
        put16(zip, Time);
        put16(zip, Date);
        put32(zip, crc);
        put32(zip, size);
        put32(zip, size);
        put16(zip, quint32(name.size()));
        put16(zip, 0); // no extra field
        zip += name;
        zip += bytes;

        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, Time);
        put16(directory, Date);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, quint32(name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    const quint32 directoryOffset = quint32(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, quint32(files.size()));
    put16(zip, quint32(files.size()));
    put32(zip, quint32(directory.size()));
    put32(zip, directoryOffset);
    put16(zip, 0);
    return zip;
}

// A text document of the content alone: the office's own styles apply.
QByteArray textPackage(const QByteArray &content)
{
    static const QByteArray mimeType = "application/vnd.oasis.opendocument.text";
    static const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    return storedZip({{"mimetype", mimeType}, {"content.xml", content}, {"META-INF/manifest.xml", manifest}});
}

// Tells when the document goes away (the student closed its window) or the
// office ends, without asking the office: it tells us.
class DocumentWatch : public cppu::WeakImplHelper1<frame::XTerminateListener>
{
public:
    void SAL_CALL disposing(const lang::EventObject &) override { m_gone = true; }
    void SAL_CALL queryTermination(const lang::EventObject &) override {}
    void SAL_CALL notifyTermination(const lang::EventObject &) override { m_gone = true; }
    bool gone() const { return m_gone; }

private:
    std::atomic<bool> m_gone{false};
};

// Where the typing goes: the end of the document's text, through a text
// cursor of our own, so a click into the document while we type cannot move
// where the text goes.
//
// Every call crosses into the office's process, at a fraction of a
// millisecond each, and a call per stretch of text made a long list crawl.
// So the text and its looks are gathered here and go in as one document
// inserted at the cursor, the last call: the office then lays the text out
// and checks its spelling while the program goes on. A closed document or an
// ended office is seen at once all the same: the office tells us.
class Typist
{
public:
    Typist(const Reference<frame::XDesktop2> &desktop, const Reference<lang::XComponent> &document)
        : m_desktop(desktop), m_document(document), m_watch(new DocumentWatch)
    {
        call(QStringLiteral("переход к месту ввода"), [&] {
            const Reference<text::XTextDocument> textDocument(document, css::uno::UNO_QUERY);
            if (!textDocument.is())
                throw OfficeError(QStringLiteral("Открытый документ не текстовый: в него нельзя вводить текст."));
            const Reference<text::XText> text = textDocument->getText();
            m_cursor = text->createTextCursorByRange(text->getEnd());
        });
        watch();
    }

    ~Typist()
    {
        try {
            unwatch();
        } catch (const css::uno::Exception &) {
            // The document or the office is gone already.
        }
    }

    void type(const QString &text, const QLocale &language)
    {
        watch();
        const auto [languageName, countryName] = languageAttributes(language.script());
        m_look[QLatin1String(languageName)] = QLocale::languageToCode(language.language());
        if (language.territory() != QLocale::AnyTerritory)
            m_look[QLatin1String(countryName)] = QLocale::territoryToCode(language.territory());
        else
            m_look.erase(QLatin1String(countryName));
        m_gathered.add(text, m_look);
    }

    void paragraph()
    {
        watch();
        checkDocument(QStringLiteral("ввод текста"));
        m_gathered.endParagraph();
    }

    // Sets attributes (name, value) for the text typed after; an empty value
    // takes the attribute away.
    void setAttributes(std::initializer_list<std::pair<const char *, QString>> attributes)
    {
        watch();
        checkDocument(QStringLiteral("оформление текста"));
        for (const auto &[name, value] : attributes) {
            if (value.isEmpty())
                m_look.erase(QLatin1String(name));
            else
                m_look[QLatin1String(name)] = value;
        }
    }

    void flush()
    {
        if (m_gathered.isEmpty())
            return;
        checkDocument(QStringLiteral("ввод текста"));
        const QByteArray document = textPackage(m_gathered.content());
        m_gathered.clear();
        // The office on our pipe runs on this computer as this user, so it
        // reads the text from a private file of ours.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/praktika-XXXXXX.odt"));
        if (!file.open() || file.write(document) != document.size() || !file.flush())
            throw OfficeError(QStringLiteral("Текст для LibreOffice Writer не подготовлен: не удалось записать "
                                             "временный файл (%1).")
                                  .arg(file.errorString()));
        const QString url = QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded);
        call(QStringLiteral("ввод текста"), [&] {
            // Nothing waits for the office after the text: a document closed
            // from here on fails the insertion itself.
            unwatch();
            css::uno::Sequence<beans::PropertyValue> properties(1);
            properties.getArray()[0].Name = OUString("FilterName");
            properties.getArray()[0].Value <<= OUString("writer8");
            m_cursor->gotoEnd(false);
            Reference<document::XDocumentInsertable>(m_cursor, UNO_QUERY_THROW)->insertDocumentFromURL(toUno(url),
                                                                                                        properties);
        });
    }

private:
    void watch()
    {
        if (m_watching)
            return;
        call(QStringLiteral("переход к месту ввода"), [&] {
            m_document->addEventListener(Reference<lang::XEventListener>(m_watch.get()));
            m_desktop->addTerminateListener(Reference<frame::XTerminateListener>(m_watch.get()));
        });
        m_watching = true;
    }

    void unwatch()
    {
        if (!m_watching)
            return;
        m_watching = false;
        m_desktop->removeTerminateListener(Reference<frame::XTerminateListener>(m_watch.get()));
        m_document->removeEventListener(Reference<lang::XEventListener>(m_watch.get()));
    }

    void checkDocument(const QString &what) const
    {
        if (m_watch->gone())
            throw OfficeError(QStringLiteral("Связь с LibreOffice Writer потеряна (%1): окно документа закрыто "
                                             "или LibreOffice завершил работу.")
                                  .arg(what));
    }

    Reference<frame::XDesktop2> m_desktop;
    Reference<lang::XComponent> m_document;
    Reference<text::XTextCursor> m_cursor;
    rtl::Reference<DocumentWatch> m_watch;
    bool m_watching = false;
    Look m_look;
    Gathered m_gathered;
};

class UnoFont : public Font
{
public:
    explicit UnoFont(std::shared_ptr<Typist> typist) : m_typist(std::move(typist)) {}

    void setName(const QString &name) override
    {
        // A family list, as in style sheets: the name quoted.
        const QChar quote = name.contains(QLatin1Char('\'')) ? QLatin1Char('"') : QLatin1Char('\'');
        m_typist->setAttributes({{"fo:font-family", quote + name + quote}});
    }
    void setSize(int size) override
    {
        const QString points = QString::number(size) + QLatin1String("pt");
        m_typist->setAttributes({{"fo:font-size", points}, {"style:font-size-asian", points}});
    }
    void setBold(bool bold) override
    {
        const QString weight = bold ? QStringLiteral("bold") : QStringLiteral("normal");
        m_typist->setAttributes({{"fo:font-weight", weight}, {"style:font-weight-asian", weight}});
    }
    void setItalic(int italic) override
    {
        const QString style = italic != 0 ? QStringLiteral("italic") : QStringLiteral("normal");
        m_typist->setAttributes({{"fo:font-style", style}, {"style:font-style-asian", style}});
    }
    void setUnderline(bool underline) override
    {
        if (underline)
            m_typist->setAttributes({{"style:text-underline-style", QStringLiteral("solid")},
                                     {"style:text-underline-width", QStringLiteral("auto")},
                                     {"style:text-underline-color", QStringLiteral("font-color")}});
        else
            m_typist->setAttributes({{"style:text-underline-style", QStringLiteral("none")},
                                     {"style:text-underline-width", QString()},
                                     {"style:text-underline-color", QString()}});
    }
    void setColor(int color) override
    {
        const sal_Int32 rgb = toUnoColor(color);
        if (rgb == -1)
            m_typist->setAttributes({{"fo:color", QString()}, {"style:use-window-font-color", QStringLiteral("true")}});
        else
            m_typist->setAttributes({{"fo:color", QStringLiteral("#%1").arg(uint(rgb), 6, 16, QLatin1Char('0'))},
                                     {"style:use-window-font-color", QString()}});
    }

private:
    std::shared_ptr<Typist> m_typist;
};

class UnoSelection : public Selection
{
public:
    UnoSelection(const Reference<frame::XDesktop2> &desktop, const Reference<lang::XComponent> &document)
        : m_typist(std::make_shared<Typist>(desktop, document))
    {
    }

    ~UnoSelection() override
    {
        try {
            m_typist->flush();
        } catch (const OfficeError &) {
            // Nothing to tell it to: a caller who wants to hear of a failure
            // sends before it lets go.
        }
    }

    std::unique_ptr<Font> font() override { return std::make_unique<UnoFont>(m_typist); }
    void typeText(const QString &text, const QLocale &language) override { m_typist->type(text, language); }
    void typeParagraph() override { m_typist->paragraph(); }
    void send() override { m_typist->flush(); }

private:
    std::shared_ptr<Typist> m_typist;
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
        return std::make_unique<UnoSelection>(m_state->desktop, m_state->active);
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
