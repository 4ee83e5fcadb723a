#pragma once

#include "FollowSettings.h"
#include "FollowerLink.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Engine;
class QTimer;

// This computer as a follower of a central jiyind ([Follow] in the settings
// file): the lists are the centre's, taken from its bundles, and may not be
// changed here ("由中心管理"); 立即播放, 停止, 今日静音 and 紧急广播 stay.
// A new bundle is switched to at a moment with no bell of its own under way
// or about to start, in one transaction with what it is. With the centre
// out of reach the bells ring from the copy, and the status line says so.
class Following : public QObject {
    Q_OBJECT
public:
    Following(Engine& engine, QString folder, QObject* parent = nullptr);
    ~Following() override;

    // Reads the settings and, when they say to follow, starts.
    void Start();
    bool Active() const { return link_ != nullptr; }
    // For the status: the centre, the group, the bundle rung and whether the
    // centre answers.
    QJsonObject State() const;

    static inline const QString kTopic = QStringLiteral("follow");
    // How long before a bell's sound no switch is made.
    static constexpr qint64 kQuietBeforeMs = 3000;
    static QString ManagedText(const QString& url);
    // "离线：按 2026-12-14 08:03 的方案打铃".
    static QString OfflineText(const QString& published);

signals:
    // A bundle became the lists (its version).
    void Taken(int version);

private:
    void Arrived(const FollowTake& take);
    void TryTake();
    void Reached(bool online, const QString& problem);
    void Broadcast(const QJsonObject& emergency);
    // What the next poll tells the centre.
    void Report();
    // The bundle the lists hold (from tb_FollowState); none before the first.
    void ReadTaken();

    Engine& engine_;
    QString folder_;
    FollowSettings settings_;
    std::unique_ptr<FollowerLink> link_;
    std::optional<FollowTake> pending_;
    bool taking_ = false;
    bool watching_ = false;
    QTimer* retake_;
    // The bundle rung now.
    int version_ = 0;
    QString published_;
    QByteArray hash_;
    QString group_;
    bool online_ = false;
    bool reached_ = false;  // the centre answered, or failed to, since the start
    QString problem_;
    QJsonObject lastBell_;
};
