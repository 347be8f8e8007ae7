#pragma once

// Counts the paint events every widget of the application receives while it exists: by widget
// and by a readable name (the class, with the object name when it has one). For tests and
// benchmarks of what repaints. GUI thread only.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <string>

namespace MVTest {

class PaintEventCounter : public QObject {
public:
    PaintEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    void reset()
    {
        m_byWidget.clear();
        m_byName.clear();
        m_painted.clear();
        m_total = 0;
    }
    const std::map<QWidget*, int>& byWidget() const { return m_byWidget; }
    const std::map<std::string, int>& byName() const { return m_byName; }
    int total() const { return m_total; }
    // Everything a widget was asked to repaint, in its own coordinates.
    QRegion paintedRegion(const QWidget* widget) const
    {
        const auto found = m_painted.find(const_cast<QWidget*>(widget));
        return found == m_painted.end() ? QRegion() : found->second;
    }
    int countFor(const QWidget* widget) const
    {
        const auto found = m_byWidget.find(const_cast<QWidget*>(widget));
        return found == m_byWidget.end() ? 0 : found->second;
    }

    static std::string nameOf(const QWidget* widget)
    {
        std::string name = widget->metaObject()->className();
        if (!widget->objectName().isEmpty()) {
            name += "(" + widget->objectName().toStdString() + ")";
        }
        return name;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            ++m_byWidget[widget];
            m_painted[widget] += static_cast<QPaintEvent*>(event)->region();
            ++m_byName[nameOf(widget)];
            ++m_total;
        }
        return false;
    }

private:
    std::map<QWidget*, int> m_byWidget;
    std::map<std::string, int> m_byName;
    std::map<QWidget*, QRegion> m_painted;
    int m_total = 0;
};

} // namespace MVTest
