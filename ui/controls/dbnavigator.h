#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class DataSource;
class QAbstractItemView;
class QToolButton;

// A data-aware record navigator: a row of flat buttons that move its data
// source's row source (first, prior, next, last), begin, change, write or drop
// a row (insert, edit, post, cancel), delete the current one after the grid's
// question, and read the rows again (refresh). Which buttons can be pressed
// follows the row source, whoever moves it: a grid on the same data source
// and the navigator follow each other.
//
// A cell being typed in a view of the same data source counts as a change
// (post and cancel can be pressed) and is committed before a button acts, as
// the buttons take no focus. A failure (a value that cannot
// be written when the row source moves, say) is shown in the error box.
class DBNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Buttons visibleButtons READ visibleButtons WRITE setVisibleButtons)
    Q_PROPERTY(QStringList hints READ hints WRITE setHints)
    Q_PROPERTY(bool confirmDelete READ confirmsDelete WRITE setConfirmDelete)

public:
    // In the order the buttons stand, left to right.
    enum Button {
        First = 0x001,
        Prior = 0x002,
        Next = 0x004,
        Last = 0x008,
        Insert = 0x010,
        Delete = 0x020,
        Edit = 0x040,
        Post = 0x080,
        Cancel = 0x100,
        Refresh = 0x200,
    };
    Q_ENUM(Button)
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)
    static constexpr int ButtonCount = 10;
    static constexpr Buttons AllButtons = Buttons(0x3ff);

    explicit DBNavigator(QWidget *parent = nullptr);
    ~DBNavigator() override;

    void setDataSource(DataSource *dataSource);
    DataSource *dataSource() const;

    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return m_visible; }

    // The buttons' tool tips in their order; an empty or missing entry keeps
    // the default one.
    void setHints(const QStringList &hints);
    QStringList hints() const;
    static QStringList defaultHints();

    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmsDelete() const { return m_confirmDelete; }

    QToolButton *button(Button which) const;

signals:
    // A button's action done; not raised when it failed.
    void clicked(DBNavigator::Button button);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buttonClicked(Button which);
    void act(Button which);
    QAbstractItemView *viewBeingTyped() const;
    void commitOpenEditor();
    void deleteRow();
    void refresh();
    void updateButtons();
    void drawGlyphs();

    std::array<QToolButton *, ButtonCount> m_buttons{};
    QPointer<DataSource> m_dataSource;
    QList<QMetaObject::Connection> m_connections;
    Buttons m_visible = AllButtons;
    bool m_confirmDelete = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBNavigator::Buttons)
