/*
 * Types Kazakh letters into an answer box in two ways: by a row of buttons, and by an event filter
 * on the box that catches Alt with a key. Both end in type(), except when a second Alt+у swaps the
 * letter before the cursor. letterForKey() first reduces a key to a Russian letter, then maps that
 * to the Kazakh one.
 */
#include "ui/drill/letterbar.h"

#include "learning/answercheck.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

QString LetterBar::letters()
{
    return QStringLiteral("әғқңөұүһі");
}

LetterBar::LetterBar(QLineEdit *edit, QWidget *parent) : QWidget(parent), m_edit(edit)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    int n = 0;
    for (QChar letter : letters()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("LetterButton%1").arg(++n));
        b->setText(QString(letter));
        // letterForKey() never yields ү, so its tooltip describes the double press instead of a
        // look-alike.
        const QString keys = letter == u'ү' ? QStringLiteral("у дважды") : QString(AnswerCheck::russianLookAlike(letter));
        b->setToolTip(QStringLiteral("«%1»: Alt+%2; с Shift — заглавная").arg(letter).arg(keys));
        b->setFocusPolicy(Qt::NoFocus); // the answer box keeps the cursor
        b->setMinimumSize(34, 30);
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this, [this, letter] {
            type(letter, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        });
        row->addWidget(b);
    }
    row->addStretch();
    edit->installEventFilter(this);
}

void LetterBar::type(QChar letter, bool capital)
{
    // insert() replaces a selection if there is one, as ordinary typing does.
    m_edit->insert(QString(capital ? letter.toUpper() : letter));
    m_edit->setFocus();
}

QChar LetterBar::letterForKey(int key, const QString &text)
{
    // The key's letter in the Russian layout: its text, its key code, or the
    // Latin key in the same place on the keyboard.
    QChar c = text.size() == 1 ? text[0].toLower() : QChar();
    // Text that is already Cyrillic decides alone. Otherwise the key does: Key_F, with the text
    // "f" or none, becomes а here and ә below. A key in neither table gives a null QChar.
    if (c.isNull() || c.unicode() < 0x400) {
        if (key >= 0x400 && key <= 0x4FF)
            c = QChar(char16_t(key)).toLower();
        else
            switch (key) {
            case Qt::Key_F: c = u'а'; break;
            case Qt::Key_U: c = u'г'; break;
            case Qt::Key_R: c = u'к'; break;
            case Qt::Key_Y: c = u'н'; break;
            case Qt::Key_J: c = u'о'; break;
            case Qt::Key_E: c = u'у'; break;
            case Qt::Key_B: c = u'и'; break;
            case Qt::Key_BracketLeft: c = u'х'; break;
            default: return {};
            }
    }
    switch (c.unicode()) {
    case u'а': return u'ә';
    case u'г': return u'ғ';
    case u'к': return u'қ';
    case u'н': return u'ң';
    case u'о': return u'ө';
    case u'у': return u'ұ';
    case u'и': return u'і';
    case u'х': return u'һ';
    default: return {};
    }
}

bool LetterBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl with Alt is left to others; Windows reports AltGr that way.
    if (!(key->modifiers() & Qt::AltModifier) || (key->modifiers() & Qt::ControlModifier))
        return false;
    const QChar letter = letterForKey(key->key(), key->text());
    if (letter.isNull())
        return false;
    // Accepting the override makes Qt deliver the same key as a KeyPress, and the letter is typed
    // then. Typing here as well would enter it twice.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // the letter, not a menu's or button's Alt key
        return true;
    }
    const bool capital = key->modifiers().testFlag(Qt::ShiftModifier);
    // Alt+у once more turns ұ into ү, and back.
    const int at = m_edit->cursorPosition();
    // With "құ" and the cursor at 2, Alt+у selects the ұ and puts ү in its place. The new letter
    // takes its case from the old one, whatever Shift says. At the start of the box or with a
    // selection, ұ is typed as usual.
    if (letter == u'ұ' && at > 0 && !m_edit->hasSelectedText()) {
        const QChar before = m_edit->text()[at - 1];
        const QChar lower = before.toLower();
        if (lower == u'ұ' || lower == u'ү') {
            m_edit->setSelection(at - 1, 1);
            const QChar other = lower == u'ұ' ? QChar(u'ү') : QChar(u'ұ');
            m_edit->insert(QString(before.isUpper() ? other.toUpper() : other));
            return true;
        }
    }
    type(letter, capital);
    return true;
}
