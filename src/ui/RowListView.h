#pragma once

#include <QTreeView>

class RowTableModel;

// The list control of every row table: a flat QTreeView over a
// RowTableModel, with the program's look and mouse rules.
class RowListView : public QTreeView {
    Q_OBJECT
public:
    RowListView(RowTableModel& adapter, QWidget* parent = nullptr);

    RowTableModel& Adapter() const { return adapter_; }

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyColumns();

    RowTableModel& adapter_;
};
