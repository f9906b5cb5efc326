#pragma once

#include "decoder/JpegDecoder.h"

#include <QByteArray>
#include <QImage>

#include <thread>

#include <gtest/gtest.h>

// Renders `jpeg` with `options` forty times, each cancelled from another thread a little later
// than the one before, so that the cancel meets every thread of the render in every state, also
// one waiting for another: each render returns, either cancelled and not drawn, or whole and the
// same as on one decoder.
inline void ExpectACancelAtAnyMomentEndsTheRender(const QByteArray& jpeg, const decoder::BandOptions& options)
{
    QImage one(400, 300, QImage::Format_RGB32);
    ASSERT_TRUE(decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, one, {1, {}}).Decoded);
    for (int i = 0; i < 40; ++i) {
        decoder::CancelFlag cancel{false};
        QImage two(400, 300, QImage::Format_RGB32);
        std::thread canceller([&cancel, i] {
            for (int spin = 0; spin < i * 1000; ++spin)
                std::this_thread::yield();
            cancel = true;
        });
        const decoder::RenderResult result =
            decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, two, options, nullptr, &cancel);
        canceller.join();
        EXPECT_NE(result.Cancelled, result.Decoded);
        if (result.Decoded) {
            EXPECT_TRUE(two == one);
        }
    }
}
