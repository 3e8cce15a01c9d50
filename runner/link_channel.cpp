/*
 * Passes links to the app's event stream and queues them while nobody listens. Each delivered link
 * goes to a shared Sink, which sends it through an active event sink or keeps it; listening
 * installs a new sink and drains the queue in arrival order. The stream handlers hold the Sink
 * weakly, so they do nothing once it is gone.
 */
#include "runner/link_channel.h"

namespace qorv::runner {

QStringList forwardedLinks(const QStringList &arguments) {
    QStringList links;
    for (const QString &a : arguments)
        if (a.startsWith(QStringLiteral("qorv:"), Qt::CaseInsensitive)) links.push_back(a);
    return links;
}

struct LinkChannel::Sink {
    std::shared_ptr<engine::EventSink> sink;
    std::deque<QString> waiting;
    std::function<void()> delivered;

    void send(const QString &link) {
        if (sink && sink->active()) {
            sink->success(link.toStdString());
            if (delivered) delivered();
        } else {
            // With 16 links waiting, a 17th pushes out the oldest.
            if (waiting.size() >= kMaxWaitingLinks) {
                waiting.pop_front();
                if (delivered) delivered();
            }
            waiting.push_back(link);
        }
    }
};

LinkChannel::LinkChannel(engine::BinaryMessenger messenger, std::function<void()> delivered)
    : sink_(std::make_shared<Sink>()), channel_(std::move(messenger), kLinksChannel) {
    sink_->delivered = std::move(delivered);
    std::weak_ptr<Sink> weak = sink_;
    channel_.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
        [weak](const engine::EncodableValue &, std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::StreamError> {
            if (auto s = weak.lock()) {
                s->sink = std::move(sink);
                // The queue is moved out first because send() appends to it again if the sink
                // turns inactive midway, which would invalidate this loop.
                auto waiting = std::move(s->waiting);
                s->waiting.clear();
                for (const QString &link : waiting) s->send(link);
            }
            return std::nullopt;
        },
        [weak](const engine::EncodableValue &) -> std::optional<engine::StreamError> {
            if (auto s = weak.lock()) s->sink.reset();
            return std::nullopt;
        }));
}

LinkChannel::~LinkChannel() { channel_.setStreamHandler(nullptr); }

void LinkChannel::deliver(const QString &link) { sink_->send(link); }

}  // namespace qorv::runner
