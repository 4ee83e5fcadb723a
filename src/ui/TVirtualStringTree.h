#pragma once

#include <QTreeView>

class TVirtualTreeAdapter;

// The list control of every row table: a flat QTreeView over a
// TVirtualTreeAdapter, with the program's look and mouse rules.
class TVirtualStringTree : public QTreeView {
    Q_OBJECT
public:
    TVirtualStringTree(TVirtualTreeAdapter& adapter, QWidget* parent = nullptr);

    TVirtualTreeAdapter& Adapter() const { return adapter_; }

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ApplyColumns();

    TVirtualTreeAdapter& adapter_;
};
