#pragma once

#include <QWidget>

#include <functional>
#include <memory>

// The controls of one tab page, built into the page the first time anything
// reaches for them: the window opens without building the tabs that nobody
// has entered yet.
template <typename Form>
class TabControls
{
public:
    TabControls() = default;
    TabControls(const TabControls &) = delete;
    TabControls &operator=(const TabControls &) = delete;

    // built runs once, right after the controls were created, to connect them.
    void attach(QWidget *page, std::function<void()> built)
    {
        m_page = page;
        m_built = std::move(built);
    }

    Form *get()
    {
        if (!m_form)
            build();
        return m_form.get();
    }
    // The controls if they were built already, else null; builds nothing.
    Form *built() const { return m_form.get(); }
    Form *operator->() { return get(); }
    Form &operator*() { return *get(); }

private:
    void build()
    {
        m_form = std::make_unique<Form>();
        // Controls created inside a page already on screen would stay hidden
        // until shown one by one; building it hidden shows them with the page.
        const bool shown = m_page->isVisible();
        if (shown)
            m_page->hide();
        m_form->setupUi(m_page);
        m_built();
        if (shown)
            m_page->show();
    }

    QWidget *m_page = nullptr;
    std::function<void()> m_built;
    std::unique_ptr<Form> m_form;
};
