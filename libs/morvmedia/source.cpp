// Opening an input (a file, a DVD chapter or bytes in memory) and choosing its streams.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/morvconverter/formats.h"
#include "libs/morvconverter/source.h"

namespace morvconv {

namespace {

// How far before a DVD chapter's first stamped picture its first picture may show: the
// group before it and an open first group, well under a second. A navigation pack further
// off is no measure of the stream's stamps (a clock that wrapped, a damaged pack).
constexpr double kLongestLeadSeconds = 2.0;

// Bytes in memory as an AVIOContext (probing of untrusted data in tests and fuzzing).
struct MemoryReader {
    const std::vector<std::uint8_t>* data = nullptr;
    std::int64_t position = 0;

    static int Read(void* opaque, std::uint8_t* buf, int size) {
        auto* m = static_cast<MemoryReader*>(opaque);
        std::int64_t left = std::int64_t(m->data->size()) - m->position;
        if (left <= 0) return AVERROR_EOF;
        int n = int(std::min<std::int64_t>(left, size));
        std::memcpy(buf, m->data->data() + m->position, size_t(n));
        m->position += n;
        return n;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* m = static_cast<MemoryReader*>(opaque);
        std::int64_t to = SeekTarget(offset, whence, m->position, std::int64_t(m->data->size()));
        if (to >= 0 && !(whence & AVSEEK_SIZE)) m->position = to;
        return to;
    }
};

// DVD audio stream n is carried under one of these program-stream ids, by its coding.
bool IsDvdAudioId(int streamId, int n) {
    return streamId == 0x80 + n || streamId == 0x88 + n || streamId == 0xa0 + n || streamId == 0x1c0 + n;
}

bool HasStream(const AVFormatContext* fmt, AVMediaType type) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == type) return true;
    return false;
}

// The demuxers a source may be read with (formats.h): each reads only its own bytes.
bool ReadsOwnBytesOnly(const AVInputFormat* format) {
    if (!format) return false;
    for (const ReadFormat& read : kReadFormats)
        if (std::strcmp(format->name, read.demuxer) == 0) return true;
    return false;
}

// The second guard: whatever demuxer is used, it opens no other input. One that a later
// library brings along cannot read other files either.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The demuxer for the bytes of `pb`, chosen before any demuxer reads them: the best by
// content and name, or, when that one may not be used or the name leaves no best, the best
// by content alone. A name never decides that bytes are unreadable: "a%03d.png" points at
// a picture sequence as strongly as an MP4's bytes point at MP4, and the tie gives no
// demuxer at all; the sequence's single picture a picture demuxer reads as well.
// AVERROR_INVALIDDATA when no demuxer that may be used fits.
int ProbeFormat(AVIOContext* pb, const char* name, const AVInputFormat*& format) {
    format = nullptr;
    int r = av_probe_input_buffer2(pb, &format, name, nullptr, 0, 0);
    if ((r == AVERROR_INVALIDDATA || (r >= 0 && !ReadsOwnBytesOnly(format))) && *name) {
        format = nullptr;  // the probe only looks for a format while it has none
        r = av_probe_input_buffer2(pb, &format, "", nullptr, 0, 0);
    }
    if (r < 0) return r;
    return ReadsOwnBytesOnly(format) ? 0 : AVERROR_INVALIDDATA;
}

}  // namespace

std::int64_t SeekTarget(std::int64_t offset, int whence, std::int64_t position, std::int64_t size) {
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += position; break;
        case SEEK_END: offset += size; break;
        default: return AVERROR(EINVAL);
    }
    return offset < 0 ? AVERROR(EINVAL) : offset;
}

struct MemorySource {
    MemoryReader reader;
};

void SourceDeleter::operator()(Source* s) const {
    if (!s) return;
    avformat_close_input(&s->fmt);
    avio_closep(&s->fileIo);
    if (s->memoryIo) {
        av_freep(&s->memoryIo->buffer);
        avio_context_free(&s->memoryIo);
    }
    delete s->memory;
    delete s;
}

int Source::PickStream(AVMediaType type, int id, bool required) const {
    if (id < 0) return -1;
    int nth = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != type) continue;
        if (isDvd) {
            bool match = type == AVMEDIA_TYPE_AUDIO ? IsDvdAudioId(st->id, id) : st->id == 0x20 + id;
            if (match) return int(i);
        } else if (nth++ == id) {
            return int(i);
        }
    }
    return required ? -2 : -1;
}

bool Source::IsWantedSubtitle(const AVStream* st) const {
    if (wantedSubtitle < 0 || st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) return false;
    return isDvd && st->id == 0x20 + wantedSubtitle;
}

namespace {
// A source whose search by time stamp does not land before a key frame is searched this
// much (and then four times this much) before the first picture wanted, so that it meets
// a key frame before it.
constexpr double kSeekLeadSeconds = 1.5;
}  // namespace

std::int64_t Source::SearchPoint(double start) {
    for (double lead : {0.0, kSeekLeadSeconds, 4 * kSeekLeadSeconds}) {
        const double from = start - lead;
        if (from <= 0) break;
        const std::int64_t ts = std::int64_t((from + startTime) * AV_TIME_BASE);
        const double key = KeyFrameAfterSearch(ts);
        if (key >= 0 && key <= start + 1e-3) return ts;
    }
    return kFromTheStart;
}

bool Source::SearchAt(std::int64_t ts) {
    if (ts == kFromTheStart) return SearchFromStart();
    return avformat_seek_file(fmt, -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0) >= 0;
}

double Source::KeyFrameAfterSearch(std::int64_t ts) {
    const AVStream* vs = fmt->streams[video];
    if (avformat_seek_file(fmt, -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return -1;
    double key = -1;
    for (int n = 0; n < 5000 && av_read_frame(fmt, packet) >= 0; ++n) {
        const bool isKey = packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY);
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        av_packet_unref(packet);
        if (isKey) {
            key = pts == AV_NOPTS_VALUE ? -1 : std::max(0.0, pts * av_q2d(vs->time_base) - startTime);
            break;
        }
    }
    av_packet_free(&packet);
    return key;
}

bool Source::SearchFromStart() {
    if (fmt->iformat->read_timestamp && !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
        avformat_seek_file(fmt, -1, 0, 0, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    const std::int64_t first = std::int64_t(startTime * AV_TIME_BASE);
    return avformat_seek_file(fmt, -1, INT64_MIN, first, INT64_MAX, 0) >= 0;
}

StreamSnapshot SnapshotStreams(const Source& src) {
    StreamSnapshot snapshot;
    for (unsigned i = 0; i < src.fmt->nb_streams; ++i) {
        const AVStream* st = src.fmt->streams[i];
        StreamSnapshot::Stream& s = snapshot.streams.emplace_back();
        s.type = st->codecpar->codec_type;
        s.codec = st->codecpar->codec_id;
        s.parameters.reset(avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
        if (!s.parameters || avcodec_parameters_copy(s.parameters.get(), st->codecpar) < 0) return {};
        s.averageRate = st->avg_frame_rate, s.rate = st->r_frame_rate;
        s.start = st->start_time, s.duration = st->duration;
    }
    snapshot.start = src.fmt->start_time, snapshot.duration = src.fmt->duration, snapshot.bitRate = src.fmt->bit_rate;
    return snapshot;
}

namespace {

// Gives the streams of a newly opened demuxer what `known` found of the same input, and
// true, when the demuxer read its streams from the file's header and they are the same;
// else false (the streams are then to be looked at). Only MP4 and its kin: their header
// describes every stream, and every packet takes both its stamps from the file's index.
// Elsewhere the demuxer guesses missing stamps with what the look at the streams told its
// own copy of the decoder's settings (how far pictures are reordered), which this cannot
// give it.
bool TakeKnownStreams(AVFormatContext* fmt, const StreamSnapshot* known) {
    if (!known || (fmt->ctx_flags & AVFMTCTX_NOHEADER) || std::strcmp(fmt->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") ||
        fmt->nb_streams != known->streams.size())
        return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        if (p->codec_type != known->streams[i].type || p->codec_id != known->streams[i].codec) return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        const StreamSnapshot::Stream& k = known->streams[i];
        if (avcodec_parameters_copy(st->codecpar, k.parameters.get()) < 0) return false;
        st->avg_frame_rate = k.averageRate, st->r_frame_rate = k.rate;
        st->start_time = k.start, st->duration = k.duration;
    }
    fmt->start_time = known->start, fmt->duration = known->duration, fmt->bit_rate = known->bitRate;
    return true;
}

}  // namespace

int OpenSource(const InputPlan& in, const AVIOInterruptCB* interrupt, SourcePtr& out, bool readWhole,
               const StreamSnapshot* known) {
    SourcePtr s(new Source);
    s->fmt = avformat_alloc_context();
    if (!s->fmt) return crInternalError;
    if (interrupt) s->fmt->interrupt_callback = *interrupt;
    const AVInputFormat* forced = nullptr;
    const char* url = nullptr;
    if (in.dvd) {
        int r = OpenDvdStream(*in.dvd, s->dvd);
        if (r) return r;
        s->isDvd = true;
        s->fmt->pb = DvdStreamContext(*s->dvd);
        s->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        forced = av_find_input_format("mpeg");
    } else if (in.memory) {
        s->memory = new MemorySource;
        s->memory->reader.data = in.memory;
        const int size = 16384;
        auto* buffer = static_cast<unsigned char*>(av_malloc(size));
        if (!buffer) return crInternalError;
        s->memoryIo = avio_alloc_context(buffer, size, 0, &s->memory->reader, &MemoryReader::Read, nullptr,
                                         &MemoryReader::Seek);
        if (!s->memoryIo) {
            av_free(buffer);
            return crInternalError;
        }
        s->fmt->pb = s->memoryIo;
        s->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        // Only regular files: a named pipe or a device would block or never end.
        struct stat st {};
        if (in.path.empty() || stat(in.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            access(in.path.c_str(), R_OK) != 0)
            return crInputUnreadable;
        url = in.path.c_str();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int r = avio_open2(&s->fileIo, url, AVIO_FLAG_READ, interrupt, &options);
        av_dict_free(&options);
        if (r < 0) return r == AVERROR_EXIT ? crCancelled : crInputUnreadable;
        s->fmt->pb = s->fileIo;
        s->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // A file or bytes in memory: the demuxer is chosen here, and only one that reads its
    // own bytes is taken. Text is not a film either, though one demuxer shows any text as
    // a picture of letters.
    if (!forced) {
        int r = ProbeFormat(s->fmt->pb, url ? url : "", forced);
        if (r == AVERROR_EXIT) return crCancelled;
        if (r == AVERROR(EIO)) return crInputUnreadable;
        if (r < 0) return crInputUnknownFormat;
    }
    s->fmt->io_open = RefuseNestedOpen;
    // Only local files, should a demuxer open anything by itself.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = avformat_open_input(&s->fmt, url, forced, &options);
    av_dict_free(&options);
    if (r < 0) {
        // avformat_open_input frees the context on failure.
        s->fmt = nullptr;
        if (s->dvd && DvdStreamFailed(*s->dvd)) return crDvdUnreadable;
        if (r == AVERROR_EXIT) return crCancelled;
        if (s->isDvd) return crDamagedInput;  // the disc's sectors hold no program stream
        if (r == AVERROR(EIO) || r == AVERROR(EACCES) || r == AVERROR(ENOENT) || r == AVERROR(EISDIR))
            return crInputUnreadable;
        return crInputUnknownFormat;
    }
    r = TakeKnownStreams(s->fmt, known) ? 0 : avformat_find_stream_info(s->fmt, nullptr);
    if (r == AVERROR_EXIT) return crCancelled;
    if (s->dvd && DvdStreamFailed(*s->dvd)) return crDvdUnreadable;
    s->video = av_find_best_stream(s->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without a stream that could be read the bytes were never media at all.
    if (s->video < 0) return s->isDvd ? crDamagedInput : r < 0 ? crInputUnknownFormat : crNoVideo;
    const AVCodecParameters* vp = s->fmt->streams[s->video]->codecpar;
    if (!avcodec_find_decoder(vp->codec_id)) return crUnknownCodec;
    if (vp->width <= 0 || vp->height <= 0) return crDamagedInput;
    s->turn = DisplayOrientation(s->fmt->streams[s->video]);

    // A source without any sound is taken as silent, whatever stream was asked for.
    s->audio = HasStream(s->fmt, AVMEDIA_TYPE_AUDIO) ? s->PickStream(AVMEDIA_TYPE_AUDIO, in.audioId, true) : -1;
    if (s->audio == -2) return crAudioStreamMissing;
    if (s->audio >= 0 && !avcodec_find_decoder(s->fmt->streams[s->audio]->codecpar->codec_id)) s->audio = -1;

    // DVD sub-picture streams may first appear after probing; the demuxer adds them when
    // their first packet comes, so a DVD's chosen stream is also taken up later. A file
    // without any subtitle has none to burn in, whatever stream was asked for.
    s->wantedSubtitle = in.subtitleId;
    s->subtitle = s->isDvd || HasStream(s->fmt, AVMEDIA_TYPE_SUBTITLE) ? s->PickStream(AVMEDIA_TYPE_SUBTITLE, in.subtitleId, !s->isDvd) : -1;
    if (s->subtitle == -2) return crSubtitleStreamMissing;

    if (s->fmt->start_time != AV_NOPTS_VALUE) s->startTime = double(s->fmt->start_time) / AV_TIME_BASE;
    // A DVD stores the sound ahead of the picture: the first packets of a cell carry the end
    // of the previous chapter's sound. The chapter begins with its first picture. (A file
    // whose first picture comes a little after its sound is taken from that picture by the
    // converter, which knows the output's rate.)
    const AVStream* vs = s->fmt->streams[s->video];
    if (s->isDvd && vs->start_time != AV_NOPTS_VALUE) s->startTime = double(vs->start_time) * av_q2d(vs->time_base);
    // A DVD chapter begins where its first unit's navigation pack says: its stream may begin
    // with the group of pictures before it, and an open first group's first pictures come
    // after its key picture in the stream.
    if (s->dvd && DvdStreamFirstPicture(*s->dvd) >= 0) {
        const double first = double(DvdStreamFirstPicture(*s->dvd)) / 90000;
        if (vs->start_time == AV_NOPTS_VALUE || std::abs(first - s->startTime) < kLongestLeadSeconds) s->startTime = first;
    }
    if (s->dvd) s->duration = DvdStreamLength(*s->dvd);
    if (s->duration <= 0 && s->fmt->duration > 0) s->duration = double(s->fmt->duration) / AV_TIME_BASE;
    // A program or transport stream file may hold several clocks one after another
    // (recordings joined byte for byte, a broadcast whose clock restarts or jumps): its
    // stated length, first stamp to last, is then no measure of what plays. It lasts as
    // long as its stretches' pictures, each from its first to past its last, after what
    // lies before its first picture.
    const bool programStream = std::strcmp(s->fmt->iformat->name, "mpeg") == 0;
    if (!s->isDvd && url && (programStream || std::strcmp(s->fmt->iformat->name, "mpegts") == 0)) {
        std::vector<int> keys;
        for (unsigned i = 0; i < s->fmt->nb_streams; ++i)
            if (s->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) keys.push_back(s->fmt->streams[i]->id);
        std::vector<ClockPiece> pieces = ScanClock(in.path, programStream, keys, vs->id, readWhole, interrupt);
        if (pieces.size() > 1) {
            const AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                                                : vs->r_frame_rate;
            s->clockStep = rate.num > 0 && rate.den > 0 ? std::max<std::int64_t>(1, av_rescale(90000, rate.den, rate.num))
                                                        : 3600;
            double played = vs->start_time != AV_NOPTS_VALUE
                                ? std::max(0.0, double(vs->start_time) * av_q2d(vs->time_base) - s->startTime)
                                : 0;
            for (const ClockPiece& piece : pieces)
                if (piece.firstPicture >= 0) played += double(piece.lastPicture - piece.firstPicture + s->clockStep) / 90000;
            // A program stream stamps only the packets a picture begins in, so the headers
            // may tell a stretch's end a few pictures short; the demuxer's own end, found
            // by its parser, is the last stretch's.
            const ClockPiece& last = pieces.back();
            if (s->fmt->duration > 0 && s->fmt->start_time != AV_NOPTS_VALUE && last.firstPicture >= 0) {
                const std::int64_t end = av_rescale_q(s->fmt->start_time + s->fmt->duration, AV_TIME_BASE_Q, {1, 90000});
                const std::int64_t turns = std::llround(double(end - last.lastPicture) / double(std::int64_t(1) << 33)) *
                                           (std::int64_t(1) << 33);
                const double span = double(end - turns - last.firstPicture) / 90000;
                const double counted = double(last.lastPicture - last.firstPicture + s->clockStep) / 90000;
                if (span > counted && span < counted + 1) played += span - counted;
            }
            s->duration = played;
            s->clockOrigin = vs->start_time != AV_NOPTS_VALUE
                                 ? av_rescale_q(vs->start_time, vs->time_base, AVRational{1, 90000})
                                 : pieces.front().firstPicture;
            s->clock = std::move(pieces);
        }
    }
    // An MPEG-1/2 stream in a transport stream may be stamped only on some pictures (a
    // broadcast encoder stamps its key pictures alone): the stated length ends with the
    // last stamped one, and the pictures after it were cut off as lying past the end.
    const AVCodecID codec = vs->codecpar->codec_id;
    if (!s->isDvd && url && s->clock.empty() && std::strcmp(s->fmt->iformat->name, "mpegts") == 0 &&
        (codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG1VIDEO)) {
        const AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                                            : vs->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            const std::int64_t step = std::max<std::int64_t>(1, av_rescale(90000, rate.den, rate.num));
            const std::int64_t end = LastPictureEnd(in.path, vs->id, step);
            constexpr std::int64_t kWrap = std::int64_t(1) << 33;
            const std::int64_t start = std::llround(s->startTime * 90000) % kWrap;
            const double length = end >= 0 ? double(((end - start) % kWrap + kWrap) % kWrap) / 90000 : 0;
            // Only a few pictures more: anything else is no such stream's end.
            if (length > s->duration && length < s->duration + 2) s->duration = length;
        }
    }
    // An FLV file states its length as the time of its end on its own clock, not from its
    // first packet: one whose first packet comes later than 0 (a muxer moves every stream
    // by the sound encoder's priming) was taken as that much longer, and its last picture
    // was held for the difference.
    if (!s->dvd && std::strcmp(s->fmt->iformat->name, "flv") == 0 && s->duration > s->startTime && s->startTime > 0)
        s->duration -= s->startTime;
    out = std::move(s);
    return 0;
}

int Probe(const InputPlan& in, ProbeResult& result) {
    SourcePtr s;
    int r = OpenSource(in, nullptr, s);
    if (r) return r;
    const AVStream* vs = s->fmt->streams[s->video];
    result.duration = s->duration;
    // The size the rows, the crop fields and the aspect work with: the picture as it shows.
    const ShownPicture shown = TurnedPicture(vs->codecpar->width, vs->codecpar->height, vs->codecpar->sample_aspect_ratio,
                                             s->turn);
    result.width = shown.width;
    result.height = shown.height;
    std::int64_t vbr = vs->codecpar->bit_rate;
    if (vbr <= 0 && s->fmt->bit_rate > 0) vbr = s->fmt->bit_rate;
    result.videoBitrate = int(vbr / 1000);
    AVRational fr = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    result.frameRate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0;
    if (s->audio >= 0) {
        const AVCodecParameters* ap = s->fmt->streams[s->audio]->codecpar;
        result.audioBitrate = int(ap->bit_rate / 1000);
        result.channels = ap->ch_layout.nb_channels;
        result.sampleRate = ap->sample_rate;
    }
    return 0;
}

}  // namespace morvconv
