// A packet the FLV muxer does not take is told apart by why: the muxer refusing a time
// stamp that goes back (as pieces of a later chapter written before the pictures of the
// one before once were) is the converter's own fault, a write of the output's bytes that
// fails (a full disk) is the output's.
#include <cerrno>
#include <cstdint>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "libs/morvconverter/internal.h"

namespace {

// An FLV output of one Sorenson picture stream whose bytes go nowhere, or fail to be
// written with "no room".
struct FlvOutput {
    AVFormatContext* out = nullptr;
    bool full;

    static int Write(void* opaque, std::uint8_t*, int size) {
        return static_cast<FlvOutput*>(opaque)->full ? AVERROR(ENOSPC) : size;
    }
    explicit FlvOutput(bool diskFull) : full(diskFull) {
        avformat_alloc_output_context2(&out, nullptr, "flv", nullptr);
        AVStream* st = avformat_new_stream(out, nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = AV_CODEC_ID_FLV1;
        st->codecpar->width = 320;
        st->codecpar->height = 240;
        st->time_base = {1, 1000};
        constexpr int kBuffer = 4096;
        out->pb = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kBuffer)), kBuffer, 1, this, nullptr,
                                     &FlvOutput::Write, nullptr);
    }
    ~FlvOutput() {
        av_freep(&out->pb->buffer);
        avio_context_free(&out->pb);
        avformat_free_context(out);
    }
    // Writes a key picture of `size` bytes at `ms`: the muxer's result.
    int Picture(std::int64_t ms, int size = 100) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, size);
        std::fill(p->data, p->data + size, 0);
        p->pts = p->dts = ms;
        p->flags = AV_PKT_FLAG_KEY;
        const int r = av_interleaved_write_frame(out, p);
        av_packet_free(&p);
        return r;
    }
};

TEST(WriteFailure, AMuxerRefusingATimeStampIsTheConvertersFaultAFailedWriteTheOutputs) {
    {
        FlvOutput flv(false);
        ASSERT_GE(avformat_write_header(flv.out, nullptr), 0);
        ASSERT_GE(flv.Picture(29560), 0);
        const int r = flv.Picture(19520);  // a picture behind one already written
        ASSERT_LT(r, 0);
        EXPECT_EQ(morvconv::WriteFailure(flv.out, crConverterFault), crConverterFault);
    }
    {
        FlvOutput flv(true);
        ASSERT_GE(avformat_write_header(flv.out, nullptr), 0);  // still in the buffer
        int r = 0;
        for (std::int64_t ms = 0; r >= 0 && ms < 1000; ms += 40) r = flv.Picture(ms, 2000);
        ASSERT_LT(r, 0) << "the full disk was never met";
        EXPECT_EQ(morvconv::WriteFailure(flv.out, crConverterFault), crOutputUnwritable);
    }
}

}  // namespace
