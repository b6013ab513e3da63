#pragma once
// Fetches one small document over HTTP(S) without blocking the event loop,
// with a time-out, a size limit and a way to cancel.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The update server is reached over https only; plain http only on the
// loopback address, where the tests serve.
bool updateAddressAllowed(const QUrl& url);
// Same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);
// A GET of `url` that bypasses the cache and follows no redirect by itself
// (see followRedirectsWithinOrigin).
QNetworkRequest updateRequest(const QUrl& url);
// Lets `reply`, made from updateRequest(from), follow a redirect only to an
// allowed address of the same origin as `from`; any other redirect is not
// followed and goes to `refused`. The rule holds while `context` lives.
void followRedirectsWithinOrigin(QNetworkReply* reply, const QUrl& from, QObject* context,
                                 std::function<void(const QUrl& to)> refused);

struct FetchResult {
    enum Status { Pending, Ok, Failed, TooLarge, TimedOut, Cancelled };
    Status status = Pending;
    QByteArray body;
    QString error; // what went wrong, for a log or a window; empty when Ok
};

class UpdateFetcher : public QObject {
    Q_OBJECT
public:
    explicit UpdateFetcher(QObject* parent = nullptr);
    ~UpdateFetcher() override;

    // Starts the request; finished() follows exactly once, also for a URL
    // that cannot be fetched at all or may not be (updateAddressAllowed).
    // Only HTTP status 200 counts as success; a redirect is followed only to
    // the same origin.
    void start(const QUrl& url, int timeoutMs, qint64 maxBytes);
    // Ends a running request with Cancelled; nothing when it has ended.
    void cancel();

    bool isFinished() const { return result_.status != FetchResult::Pending; }
    const FetchResult& result() const { return result_; }

signals:
    void finished();

private:
    void finish(FetchResult::Status status, const QString& error);
    void onReadyRead();
    void onReplyFinished();

    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    qint64 maxBytes_ = 0;
    FetchResult result_;
};
