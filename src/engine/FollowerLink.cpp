/*
 * The follower's side of following: a worker on its own thread long-polls the centre for its
 * group's bundle, checks it, downloads the music it names, lays out its folders, keeps it as the
 * last good bundle and hands it to the home object. Control runs Start, KeepTokenSecret, LoadKept,
 * then Poll; each answer reaches Polled, which polls again, arms a retry, or passes a bundle
 * through Prepare, Fetch and Keep, and Keep polls again. Results reach the home object only as
 * queued calls of the handlers, so they run on its thread. SetReport is the one entry taken from
 * another thread: the report sits under a mutex and goes out in a short extra POST while a poll is
 * held.
 */
#include "FollowerLink.h"

#include "Clock.h"
#include "FollowBundle.h"
#include "IniHelper.h"
#include "SqliteError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Told when an answer or a bundle names a centre other than the one kept; Polled then waits six
// retry intervals before polling again.
const QString kOtherCentre = QStringLiteral("方案来自另一个中心，已拒绝，仍按原方案打铃（改换中心请重新运行 jiyinctl follow）");

// Why a reply failed, as the status line says it.
QString ReplyProblem(QNetworkReply* reply)
{
    // A reply that never got an HTTP response has no status attribute, so this is 0 and the
    // network error text is used instead.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        // A JSON body with an "error" field adds it after the status, cut to 200 characters; any
        // other body adds nothing.
        const QString said = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("error")).toString();
        return QStringLiteral("中心答复 %1%2").arg(status).arg(said.isEmpty() ? QString() : QStringLiteral("：") + said.left(200));
    }
    return QStringLiteral("无法连接中心：") + reply->errorString();
}

QString Suffix(const QString& name)
{
    // Only the part after the last dot counts: "Bell.MP3" gives ".mp3", "a.tar.gz" gives ".gz",
    // and "song.flac~" gives an empty suffix, so that copy is named by its hash alone.
    const QString suffix = QFileInfo(name).suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    return plain.match(suffix).hasMatch() ? QStringLiteral(".") + suffix : QString();
}

}  // namespace

// All of its members are used on the follow thread only, except report_, which SetReport writes
// from the caller's thread under reportLock_.
class FollowerLink::Worker : public QObject {
public:
    // Builds nothing yet: the network manager and timers are made in Start, once the worker has
    // been moved to its thread.
    Worker(FollowSettings settings, const IniHelper& ini, SqliteHelper& store, const Clock& clock, QString folder,
           QObject* home, Handlers handlers)
        : settings_(std::move(settings)), ini_(ini), store_(store), clock_(clock), folder_(std::move(folder)), home_(home),
          handlers_(std::move(handlers))
    {
    }

    void Start()
    {
        // Parented to the worker, so they are created on its thread and deleted with it.
        network_ = new QNetworkAccessManager(this);
        retry_ = new QTimer(this);
        retry_->setSingleShot(true);
        // Single shot; each failure path starts it with its own interval, kRetryMs or six times
        // that.
        connect(retry_, &QTimer::timeout, this, [this] { Poll(); });
        reportSoon_ = new QTimer(this);
        reportSoon_->setSingleShot(true);
        // SetReport starts this only when it is not already running, so several report changes
        // within a second go out as one POST.
        reportSoon_->setInterval(1000);
        connect(reportSoon_, &QTimer::timeout, this, [this] { Report(); });
        // The token must be read before the first poll, and LoadKept must run first too, so that
        // poll already sends the kept bundle's tag and refuses other centres.
        QDir().mkpath(MusicFolder(folder_));
        KeepTokenSecret();
        LoadKept();
        Poll();
    }

    void SetReport(const QJsonObject& report)
    {
        {
            QMutexLocker locked(&reportLock_);
            // An unchanged report sends nothing.
            if (report_ == report) return;
            report_ = report;
        }
        // The centre hears of a bell or a problem within a second, not at
        // the end of the poll held open.
        QMetaObject::invokeMethod(this, [this] {
            // Started through a queued call because the timer belongs to the worker's thread; the
            // null check covers SetReport called before Start.
            if (reportSoon_ && !reportSoon_->isActive()) reportSoon_->start();
        }, Qt::QueuedConnection);
    }

private:
    // A token written into the settings file by hand or by jiyinctl is
    // moved into the encrypted database at once; the file keeps none.
    void KeepTokenSecret()
    {
        try {
            // "*" is what this method writes back to the file; any other non-empty value is a new
            // token to store.
            if (!settings_.token.isEmpty() && settings_.token != QLatin1String("*")) {
                store_.ExecuteTransaction(kDatabasePath,
                                          {{QStringLiteral("insert or replace into tb_Secret (Name, Value) values (?, ?)"),
                                            {kTokenSecret, settings_.token}}});
                // The file is rewritten only after the insert succeeded; if the insert throws, the
                // file keeps the token and token_ stays empty.
                ini_.IniWriteString(FollowSettings::kSection, QStringLiteral("Token"), QStringLiteral("*"));
                token_ = settings_.token;
                return;
            }
            // No row leaves token_ empty, and Poll then tells that no token is set and stops.
            ResultTable row = store_.QueryTable(QStringLiteral("select Value from tb_Secret where Name = ?"), kDatabasePath,
                                                {kTokenSecret});
            if (!row.Eof()) token_ = row.FieldAsString(QStringLiteral("Value"));
        } catch (const std::exception& error) {
            Tell(false, QStringLiteral("分机令牌无法读取：") + SqliteError::TextOf(error));
        }
    }

    // The last good bundle, kept from an earlier run: rung at once (again,
    // when a restart came in the middle of a switch) and its centre the only
    // one taken from.
    void LoadKept()
    {
        QFile file(BundleFile(folder_));
        // Without a kept file the first poll goes out without If-None-Match.
        if (!file.open(QIODevice::ReadOnly)) return;
        const QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
        FollowTake take;
        QString problem;
        // A kept bundle that fails leaves centre_ empty, so the next bundle from any centre is
        // taken.
        if (!Prepare(bundle, &take, &problem, false)) {
            Tell(false, QStringLiteral("本机保存的方案无法使用：") + problem);
            return;
        }
        centre_ = take.centre;
        etag_ = take.hash;
        // Handed at once, so the kept bundle rings before the centre has answered.
        Hand(take);
    }

    void Tell(bool online, const QString& problem)
    {
        // The handler is copied into the lambda and runs on home_'s thread.
        QMetaObject::invokeMethod(home_, [state = handlers_.state, online, problem] { state(online, problem); },
                                  Qt::QueuedConnection);
    }

    void Hand(const FollowTake& take)
    {
        QMetaObject::invokeMethod(home_, [handle = handlers_.take, take] { handle(take); }, Qt::QueuedConnection);
    }

    QNetworkRequest Request(const QString& path)
    {
        // The path is joined without a slash, so the configured URL must end with "/".
        QNetworkRequest request(QUrl(settings_.url + path));
        request.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
        if (!settings_.group.isEmpty()) request.setRawHeader("X-Jiyin-Group", settings_.group.toUtf8());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        // With a CA file the chain is verified as usual; without one, verification is off and
        // CheckPin compares the certificate's SHA-256 fingerprint instead.
        if (!settings_.caFile.isEmpty()) {
            tls.setCaCertificates(QSslCertificate::fromPath(settings_.caFile));
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        } else {
            // The certificate is the one pinned, checked as the connection is made.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        request.setSslConfiguration(tls);
        return request;
    }

    // Ends a connection whose certificate is not the centre's.
    void CheckPin(QNetworkReply* reply)
    {
        // Pinning applies only when no CA file is set.
        if (!settings_.caFile.isEmpty()) return;
        const QByteArray seen = reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256).toHex();
        // The first certificate seen is recorded in the settings and the ini file; every later
        // connection must match it.
        if (settings_.fingerprint.isEmpty()) {
            settings_.fingerprint = seen;
            FollowSettings::WriteFingerprint(ini_, seen);
            return;
        }
        if (seen != settings_.fingerprint) {
            // Kept so the failed reply is told by this text rather than by the abort's error.
            pinProblem_ = QStringLiteral("中心证书指纹不符（%1…，应为 %2…），已断开").arg(QString::fromLatin1(seen.left(16)),
                                                                                    QString::fromLatin1(settings_.fingerprint.left(16)));
            reply->abort();
        }
    }

    // The report alone, while the poll is held: answered at once, its
    // bundle (if any) left to the poll.
    void Report()
    {
        // Only while a poll is held open; between polls the next poll carries the report anyway.
        if (token_.isEmpty() || !polling_) return;
        // wait=0 is answered at once, and sending the current tag means the centre has no bundle
        // to return for it.
        QNetworkRequest request = Request(QStringLiteral("api/follow/poll?wait=0"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("If-None-Match", '"' + etag_ + '"');
        request.setTransferTimeout(15000);
        // Sends -1 instead of emergencySeen_, and nothing reads the reply, so whatever it answers
        // is dropped.
        QNetworkReply* reply = network_->post(request, QJsonDocument(Body(-1)).toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::encrypted, this, [this, reply] { CheckPin(reply); });
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    QJsonObject Body(qint64 emergencySeen)
    {
        // The body is {"emergencySeen": N, "report": {...}}; the report is copied under the lock
        // because SetReport writes it from another thread.
        QJsonObject body{{QStringLiteral("emergencySeen"), emergencySeen}};
        QMutexLocker locked(&reportLock_);
        QJsonObject report = report_;
        // Added only after an answer measured it; positive when this clock is ahead of the
        // centre's.
        if (offsetKnown_) report.insert(QStringLiteral("clockOffsetMs"), offsetMs_);
        body.insert(QStringLiteral("report"), report);
        return body;
    }

    void Poll()
    {
        // Cleared on every path and set again only once the request is posted.
        polling_ = false;
        if (token_.isEmpty()) {
            Tell(false, QStringLiteral("未设置分机令牌"));
            return;
        }
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("wait"), QString::number(settings_.waitSeconds));
        QNetworkRequest request = Request(QStringLiteral("api/follow/poll?") + query.toString());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!etag_.isEmpty()) request.setRawHeader("If-None-Match", '"' + etag_ + '"');
        // The transfer timeout is the wait plus 15 seconds, e.g. a 30 s wait gives 45000 ms, so a
        // poll held its full time is not cut before the centre's 304.
        request.setTransferTimeout((settings_.waitSeconds + 15) * 1000);
        const QJsonObject body = Body(emergencySeen_);
        // Cleared for each poll, so a mismatch from an earlier connection is not told again.
        pinProblem_.clear();
        QElapsedTimer roundTrip;
        // Copied by value into the finished handler, where elapsed() then gives the full round
        // trip.
        roundTrip.start();
        QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        polling_ = true;
        connect(reply, &QNetworkReply::encrypted, this, [this, reply] { CheckPin(reply); });
        connect(reply, &QNetworkReply::finished, this, [this, reply, roundTrip] {
            reply->deleteLater();
            Polled(reply, roundTrip.elapsed());
        });
    }

    void Polled(QNetworkReply* reply, qint64 elapsedMs)
    {
        polling_ = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A network error, or any status but 200 or 304, is told and retried after kRetryMs.
        if (reply->error() != QNetworkReply::NoError || (status != 200 && status != 304)) {
            Tell(false, pinProblem_.isEmpty() ? ReplyProblem(reply) : pinProblem_);
            retry_->start(kRetryMs);
            return;
        }
        const QString centre = QString::fromLatin1(reply->rawHeader("X-Jiyin-Centre"));
        // An answer without the header, or while no centre is kept yet, is accepted.
        if (!centre.isEmpty() && !centre_.isEmpty() && centre != centre_) {
            Tell(false, kOtherCentre);
            retry_->start(kRetryMs * 6);
            return;
        }
        // The centre's clock at its answer, against ours then: the answer
        // took half the round trip it was not held for.
        bool timeOk = false, heldOk = false;
        const qint64 centreMs = reply->rawHeader("X-Jiyin-Time").toLongLong(&timeOk);
        const qint64 heldMs = reply->rawHeader("X-Jiyin-Held-Ms").toLongLong(&heldOk);
        if (timeOk && heldOk) {
            // Example: elapsed 30200, held 30000 gives trip 200; with ours 1000500 and the
            // centre's 1000300, offset = 1000500 - 100 - 1000300 = 100. The max keeps the trip at
            // zero when held exceeds elapsed.
            const qint64 trip = std::max<qint64>(0, elapsedMs - heldMs);
            offsetMs_ = clock_.NowMs() - trip / 2 - centreMs;
            offsetKnown_ = true;
        }
        bool seqOk = false;
        const qint64 seq = reply->rawHeader("X-Jiyin-Emergency-Seq").toLongLong(&seqOk);
        if (status == 304) {
            // The first sequence ever seen is adopted here only while none is known, then the next
            // poll goes out at once.
            if (seqOk && emergencySeen_ < 0) emergencySeen_ = seq;
            Tell(true, {});
            Poll();
            return;
        }
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
            // Cut off on the way (a proxy, a dropped link): nothing of it is taken.
            Tell(false, QStringLiteral("中心的答复不完整（%1），仍按原方案打铃").arg(parsed.errorString()));
            retry_->start(kRetryMs);
            return;
        }
        const QJsonObject answer = document.object();
        // A missing "emergencySeq" gives -1, which leaves emergencySeen_ unchanged.
        const qint64 answeredSeq = answer.value(QStringLiteral("emergencySeq")).toInteger(-1);
        // A broadcast is played only when a sequence was already known before this answer; on the
        // very first answer it is not played, though its sequence is still recorded.
        if (answer.contains(QStringLiteral("emergency")) && emergencySeen_ >= 0) {
            const QJsonObject emergency = answer.value(QStringLiteral("emergency")).toObject();
            QMetaObject::invokeMethod(home_, [handle = handlers_.emergency, emergency] { handle(emergency); },
                                      Qt::QueuedConnection);
        }
        if (answeredSeq >= 0) emergencySeen_ = answeredSeq;
        // No bundle: online, and the next poll goes out at once.
        if (!answer.contains(QStringLiteral("bundle"))) {
            Tell(true, {});
            Poll();
            return;
        }
        const QJsonObject bundle = answer.value(QStringLiteral("bundle")).toObject();
        FollowTake take;
        QString problem;
        // A failing bundle leaves etag_ and the old bundle in place, and the next try waits six
        // retry intervals.
        if (!Prepare(bundle, &take, &problem, true)) {
            Tell(false, problem);
            retry_->start(kRetryMs * 6);
            return;
        }
        // Fetch goes on asynchronously; the poll restarts only from Keep or a failure.
        Fetch(bundle, take);
    }

    // Checks a bundle (its hash, its centre, its content) and makes its
    // statements. `fresh`: from the centre now, so its music may be missing yet.
    bool Prepare(const QJsonObject& bundle, FollowTake* take, QString* problem, bool fresh)
    {
        const QJsonObject content = bundle.value(QStringLiteral("content")).toObject();
        take->hash = bundle.value(QStringLiteral("hash")).toString().toLatin1();
        // The content's hash is checked before anything else is read, so a cut or altered bundle
        // is refused whole.
        if (FollowBundle::HashOf(content) != take->hash) {
            *problem = QStringLiteral("中心的方案不完整（校验不符），仍按原方案打铃");
            return false;
        }
        take->centre = bundle.value(QStringLiteral("centre")).toString();
        take->group = bundle.value(QStringLiteral("group")).toString();
        take->version = bundle.value(QStringLiteral("version")).toInt();
        take->published = bundle.value(QStringLiteral("published")).toString();
        // centre_ is set only in LoadKept and Keep; while it is empty any centre is accepted.
        if (!centre_.isEmpty() && take->centre != centre_) {
            *problem = kOtherCentre;
            return false;
        }
        // Parse fills the member parsed_, which Fetch, CopyOf and Keep read later; each Prepare
        // replaces it.
        if (!FollowBundle::Parse(content, &parsed_, problem)) return false;
        take->settings = parsed_.settings;
        Q_UNUSED(fresh);
        const QString music = MusicFolder(folder_);
        // The statements are given two path makers: a music copy as <music>/<sha><suffix>, and a
        // folder as <folder>/folders/<key>, the layout Keep builds.
        take->statements = FollowBundle::ApplyStatements(
            parsed_,
            [this, &music](const QString& sha) { return music + QLatin1Char('/') + sha + Suffix(parsed_.fileNames.value(sha)); },
            [this](const QString& key) { return folder_ + QStringLiteral("/folders/") + key; });
        return true;
    }

    QString CopyOf(const QString& sha) const
    {
        // E.g. a file named "Bell.MP3" is stored as <music>/<sha>.mp3.
        return MusicFolder(folder_) + QLatin1Char('/') + sha + Suffix(parsed_.fileNames.value(sha));
    }

    // Fetches the music the bundle names that is not here yet, one file at
    // a time, then takes the bundle.
    void Fetch(const QJsonObject& bundle, const FollowTake& take)
    {
        for (auto it = parsed_.fileNames.cbegin(); it != parsed_.fileNames.cend(); ++it) {
            // A copy already present with the stated size is skipped; the first one missing or of
            // another size starts a single download and returns.
            if (QFileInfo(CopyOf(it.key())).size() == parsed_.fileSizes.value(it.key()) && QFileInfo::exists(CopyOf(it.key())))
                continue;
            const QString sha = it.key();
            QNetworkRequest request = Request(QStringLiteral("api/follow/music/") + sha);
            // Each file gets up to two minutes.
            request.setTransferTimeout(120000);
            QNetworkReply* reply = network_->get(request);
            connect(reply, &QNetworkReply::encrypted, this, [this, reply] { CheckPin(reply); });
            // bundle and take are copied into the handler so the chain can go on after this call
            // returns.
            connect(reply, &QNetworkReply::finished, this, [this, reply, sha, bundle, take] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // The retry restarts Poll, not Fetch; the next poll still sends the old etag_, so
                // the bundle comes again and files already saved are skipped.
                if (reply->error() != QNetworkReply::NoError || status != 200) {
                    Tell(false, QStringLiteral("音乐文件“%1”下载失败：%2")
                                    .arg(parsed_.fileNames.value(sha), pinProblem_.isEmpty() ? ReplyProblem(reply) : pinProblem_));
                    retry_->start(kRetryMs);
                    return;
                }
                const QByteArray bytes = reply->readAll();
                // The bytes must match both the hash in the URL and the stated size; otherwise
                // nothing is written.
                if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != sha.toLatin1() ||
                    bytes.size() != parsed_.fileSizes.value(sha)) {
                    Tell(false, QStringLiteral("音乐文件“%1”校验失败（内容与中心方案不符），已拒绝，仍按原方案打铃")
                                    .arg(parsed_.fileNames.value(sha)));
                    retry_->start(kRetryMs * 6);
                    return;
                }
                // QSaveFile writes to a temporary file and renames it on commit, so a partial copy
                // never sits under the final name.
                QSaveFile file(CopyOf(sha));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                    Tell(false, QStringLiteral("音乐文件“%1”无法保存：%2").arg(parsed_.fileNames.value(sha), file.errorString()));
                    retry_->start(kRetryMs * 6);
                    return;
                }
                // Scans the list again from the start; once every copy is present it falls through
                // to Keep.
                Fetch(bundle, take);
            });
            return;
        }
        Keep(bundle, take);
    }

    // Every file is here: the folders are laid out, the bundle kept as the
    // last good one and handed to the engine.
    void Keep(const QJsonObject& bundle, const FollowTake& take)
    {
        // Each folder is emptied and rebuilt with links named by the file's name, pointing at the
        // hash-named copy.
        for (auto it = parsed_.folders.cbegin(); it != parsed_.folders.cend(); ++it) {
            const QString dir = folder_ + QStringLiteral("/folders/") + it.key();
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            for (const QString& sha : it.value()) QFile::link(CopyOf(sha), dir + QLatin1Char('/') + parsed_.fileNames.value(sha));
        }
        // The whole wrapped bundle is saved, hash and centre included, so LoadKept can check it
        // again on the next run.
        QSaveFile file(BundleFile(folder_));
        const QByteArray text = QJsonDocument(bundle).toJson(QJsonDocument::Compact);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
            Tell(false, QStringLiteral("中心的方案无法保存：") + file.errorString());
            retry_->start(kRetryMs * 6);
            return;
        }
        // Updated only after the save succeeded; a failed save keeps the old tag, so a later poll
        // brings the bundle again.
        centre_ = take.centre;
        etag_ = take.hash;
        Hand(take);
        Tell(true, {});
        Poll();
    }

    FollowSettings settings_;
    const IniHelper& ini_;
    SqliteHelper& store_;
    const Clock& clock_;
    QString folder_;
    QObject* home_;
    Handlers handlers_;
    QNetworkAccessManager* network_ = nullptr;
    QTimer* retry_ = nullptr;
    QTimer* reportSoon_ = nullptr;
    bool polling_ = false;  // a poll is held open by the centre
    QString token_;
    QString centre_;
    QByteArray etag_;
    // Why the last connection was aborted by CheckPin; empty when it was not.
    QString pinProblem_;
    FollowBundle::Parsed parsed_;
    // -1 until a sequence has been learnt from an answer.
    qint64 emergencySeen_ = -1;
    // Milliseconds this clock is ahead of the centre's, as of the last answer that carried both
    // time headers.
    qint64 offsetMs_ = 0;
    bool offsetKnown_ = false;
    // Guards report_ only.
    QMutex reportLock_;
    QJsonObject report_;
};

FollowerLink::FollowerLink(FollowSettings settings, const IniHelper& ini, SqliteHelper& store, const Clock& clock,
                           QString folder, QObject* home, Handlers handlers)
    : thread_(new QThread), worker_(new Worker(std::move(settings), ini, store, clock, std::move(folder), home, std::move(handlers)))
{
    // The thread is not started here; the worker is moved so its queued calls and timers run on it
    // once Start starts it.
    thread_->setObjectName(QStringLiteral("follow"));
    worker_->moveToThread(thread_);
}

// Must not run on the follow thread itself: the blocking queued delete would then wait on its own
// event loop.
FollowerLink::~FollowerLink()
{
    // The worker ends on its own thread (its replies and timers with it).
    if (thread_->isRunning()) QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    else delete worker_;
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void FollowerLink::Start()
{
    // Started first, so the queued Start runs as soon as the thread's event loop does.
    thread_->start();
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->Start(); }, Qt::QueuedConnection);
}

// May be called from any thread; it goes straight to Worker::SetReport, which takes the lock.
void FollowerLink::SetReport(const QJsonObject& report) { worker_->SetReport(report); }
