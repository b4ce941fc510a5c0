#pragma once

#include <QWidget>

class QLineEdit;

// The nine Kazakh letters that a Russian keyboard lacks, as buttons under an
// answer box: a click types the letter (with Shift, the capital); in the box,
// Alt with the Russian look-alike types it too (Alt+у twice: ү).
class LetterBar : public QWidget
{
    Q_OBJECT

public:
    explicit LetterBar(QLineEdit *edit, QWidget *parent = nullptr);

    static QString letters(); // "әғқңөұүһі"
    // The Kazakh letter for Alt with this key, or a null QChar.
    static QChar letterForKey(int key, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void type(QChar letter, bool capital);

    QLineEdit *m_edit;
};
