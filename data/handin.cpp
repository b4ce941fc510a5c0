/*
 * Turns a hand-in and the figures that answer it into lines of text and back. A Request passes
 * through format() on one side and parse() on the other; the figures return through
 * formatFigures() and parseFigures(). Both readers decode strictly, cut the text into lines and
 * then check field by field, giving up at the first mismatch. Several values are checked by
 * writing them out again and comparing with what came in, so each has one accepted spelling.
 * Nothing is shared between calls but the constant texts.
 */
#include "data/handin.h"

#include "data/scoring.h"
#include "data/values.h"

#include <QStringConverter>
#include <QStringList>

namespace Handin {

namespace {

// format() writes this line and parse() compares the whole first line with it, so a change here
// makes the two ends refuse each other until both have it.
const QString Header = QStringLiteral("praktika-handin 1");
const QString Refused = QStringLiteral("Сдача теста не принята: %1");

QString keyText(const QUuid &key)
{
    return key.toString(QUuid::WithoutBraces);
}

// A whole number written as the program writes it: digits only, no sign,
// no leading zero.
std::optional<qint64> number(const QString &text, qint64 largest)
{
    // A qint64 has at most 19 digits, so longer text is refused before conversion. A lone "0"
    // fails the leading zero test too, so the smallest number returned is 1.
    if (text.isEmpty() || text.size() > 19 || text.front() == u'0')
        return std::nullopt;
    // toLongLong() alone would let through a sign or surrounding blanks.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Nineteen digits can still overflow: 9999999999999999999 passes the checks above and is
    // caught by ok.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n > largest)
        return std::nullopt;
    return n;
}

bool isLetter(const QString &text)
{
    // Latin capitals only: a lower-case "a" or the Cyrillic "А" that looks the same is refused.
    return text.size() == 1 && text.front() >= u'A' && text.front() <= u'E';
}

// Text the register may hold in a single-line column: no control character
// at all (tabs and line breaks included), no half of a split pair.
bool singleLine(const QString &text)
{
    if (Values::firstUnfitCharacter(text) >= 0)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// UTF-8 and nothing else: a sequence cut off at the end is no more taken
// than a wrong one, and a byte order mark is kept, so that it fails the
// first line as any other junk.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes an unfinished sequence at the end an error instead of bytes held for a next
    // call; ConvertInitialBom keeps the mark in the text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

QByteArray format(const Request &r)
{
    // Nothing is checked here. A line feed inside fio would shift the fields after it, and parse()
    // would refuse the result.
    QStringList nom1, otv;
    for (const qint64 n : r.nom1)
        nom1 << QString::number(n);
    for (const QString &letter : r.otv)
        otv << (letter.isEmpty() ? QStringLiteral("-") : letter);
    const QStringList lines{
        Header,
        QStringLiteral("key ") + keyText(r.key),
        QStringLiteral("fio ") + r.fio,
        QStringLiteral("data ") + r.data.toString(QStringLiteral("yyyy-MM-dd")),
        QStringLiteral("nom1 ") + nom1.join(u' '),
        QStringLiteral("otv ") + otv.join(u' '),
    };
    return (lines.join(u'\n') + u'\n').toUtf8();
}

std::optional<Request> parse(const QByteArray &input, QString *error)
{
    // Each refusal leaves through here; error may be null, and it is left untouched when the
    // hand-in is accepted.
    const auto refuse = [error](const QString &why) -> std::optional<Request> {
        if (error)
            *error = Refused.arg(why);
        return std::nullopt;
    };
    if (input.size() > MaxInput)
        return refuse(QStringLiteral("она длиннее %1 байт.").arg(MaxInput));
    const std::optional<QString> decoded = strictUtf8(input);
    if (!decoded)
        return refuse(QStringLiteral("она не в кодировке UTF-8."));
    const QString &text = *decoded;
    if (text.isEmpty())
        return refuse(QStringLiteral("она пуста."));
    if (!text.endsWith(u'\n'))
        return refuse(QStringLiteral("её последняя строка не завершена."));
    // The text ends with a line feed, so split() gives one empty piece after it, which is dropped.
    // Even a lone line feed leaves one line, so constFirst() below has something to read.
    QStringList lines = text.split(u'\n');
    lines.removeLast();

    if (lines.constFirst() != Header)
        return refuse(QStringLiteral("первая строка должна быть «%1».").arg(Header));
    // The order matters twice: it must match the lines format() writes, and the code below takes
    // the values by index, 0 for key to 4 for otv.
    const QString fields[] = {QStringLiteral("key"), QStringLiteral("fio"), QStringLiteral("data"),
                              QStringLiteral("nom1"), QStringLiteral("otv")};
    QString values[std::size(fields)];
    for (size_t i = 0; i < std::size(fields); ++i) {
        const qsizetype line = qsizetype(i) + 1;
        if (line >= lines.size())
            return refuse(QStringLiteral("нет поля «%1».").arg(fields[i]));
        const QString prefix = fields[i] + u' ';
        if (!lines[line].startsWith(prefix))
            return refuse(QStringLiteral("в строке %1 ожидалось поле «%2».").arg(line + 1).arg(fields[i]));
        values[i] = lines[line].mid(prefix.size());
    }
    if (lines.size() > qsizetype(std::size(fields)) + 1)
        return refuse(QStringLiteral("после поля «otv» лишние строки."));

    Request r;
    r.key = QUuid::fromString(values[0]);
    // fromString() also reads braces and capital letters; comparing with keyText() leaves one
    // spelling per key, so the same key cannot arrive as two different texts.
    if (r.key.isNull() || keyText(r.key) != values[0])
        return refuse(QStringLiteral("неверный ключ сдачи."));

    r.fio = values[1];
    if (!singleLine(r.fio))
        return refuse(QStringLiteral("в ФИО есть управляющие символы."));
    if (Values::characterCount(r.fio) > MaxNameLength)
        return refuse(QStringLiteral("ФИО длиннее %1 знаков.").arg(MaxNameLength));

    r.data = QDate::fromString(values[2], QStringLiteral("yyyy-MM-dd"));
    if (!r.data.isValid() || r.data.toString(QStringLiteral("yyyy-MM-dd")) != values[2])
        return refuse(QStringLiteral("неверная дата."));

    // split() keeps empty pieces: one doubled blank among the right count of numbers gives one
    // piece too many and is refused by the count.
    const QStringList numbers = values[3].split(u' ');
    if (numbers.size() != TestLength)
        return refuse(QStringLiteral("в тесте %1 номеров вопросов вместо %2.").arg(numbers.size()).arg(TestLength));
    for (const QString &n : numbers) {
        const std::optional<qint64> nom = number(n, MaxQuestionNumber);
        if (!nom)
            return refuse(QStringLiteral("неверный номер вопроса «%1».").arg(n.left(20)));
        r.nom1 << *nom;
    }

    const QStringList letters = values[4].split(u' ');
    if (letters.size() != TestLength)
        return refuse(QStringLiteral("в тесте %1 ответов вместо %2.").arg(letters.size()).arg(TestLength));
    for (const QString &letter : letters) {
        // The reverse of format(): "-" becomes an empty string at its position, so letters and
        // question numbers stay paired by index.
        if (letter == u'-')
            r.otv << QString();
        else if (isLetter(letter))
            r.otv << letter;
        else
            return refuse(QStringLiteral("неверный ответ «%1»: ожидается буква от A до E или «-».").arg(letter.left(20)));
    }
    return r;
}

QByteArray formatFigures(const Figures &f)
{
    // ocenka is filled in last, so a "%1" within the grade is not taken for a place to fill.
    return QStringLiteral("correct %1\nkol %2\nocenka %3\n").arg(f.correct).arg(f.kol).arg(f.ocenka).toUtf8();
}

std::optional<Figures> parseFigures(const QByteArray &output)
{
    const std::optional<QString> decoded = strictUtf8(output);
    if (!decoded || output.size() > MaxInput || !decoded->endsWith(u'\n'))
        return std::nullopt;
    const QString &text = *decoded;
    QStringList lines = text.split(u'\n');
    lines.removeLast();
    if (lines.size() != 3 || !lines[0].startsWith(QStringLiteral("correct ")) || !lines[1].startsWith(QStringLiteral("kol "))
        || !lines[2].startsWith(QStringLiteral("ocenka ")))
        return std::nullopt;
    // 8 and 4 are the lengths of "correct " and "kol ", blank included: "correct 17" leaves "17".
    const QString correct = lines[0].mid(8), kol = lines[1].mid(4);
    Figures f;
    // number() refuses "0", yet no correct answers is a valid result, so it is let through by
    // hand. Anything unreadable becomes -1 and fails the range check below.
    f.correct = correct == u'0' ? 0 : int(number(correct, TestLength).value_or(-1));
    f.kol = int(number(kol, TestLength).value_or(-1));
    f.ocenka = lines[2].mid(7);
    if (f.correct < 0 || f.kol < 1 || f.correct > f.kol || f.ocenka.isEmpty() || !singleLine(f.ocenka)
        || Values::characterCount(f.ocenka) > MaxNameLength)
        return std::nullopt;
    return f;
}

} // namespace Handin
