#pragma once

#include <QObject>
#include <QString>
#include <vector>

// One output of the sound server.
struct SinkInfo {
    QString name;         // what a plan stores
    QString description;  // what a person reads
};

// The outputs the sound server has now; Changed() when they come and go.
class SinkList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::vector<SinkInfo> Sinks() const = 0;

signals:
    void Changed();
};
