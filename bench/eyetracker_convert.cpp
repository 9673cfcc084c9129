// Conversion throughput of eye-tracker payloads, in bytes of input per second.
//
// The stream payload imitates what a tracker sends many times a second: a
// table of gaze samples, each a row holding a timestamp, the gaze point on
// screen, both eyes' 3-D positions, validity flags and the pupil diameters
// as arrays. The request is a script's command with
// settings: hints, lists of numbers and texts, and a u32 array; it is also
// walked whole, as before sending, against libbson's own validation.
#include <benchmark/benchmark.h>

#include "bson_to_edata.h"
#include "bson_walk.h"
#include "edata_to_bson.h"

namespace {

// One stream message: a list holding the stream's name and a table of
// `samples` gaze samples.
EdataBuf gaze_stream(int samples) {
    EdataBuf b = nullptr;
    edata_put_mark(&b, 1u << 16 | EDATA_MARK_LIST);
    edata_put_str(&b, "gaze");
    edata_put_mark(&b, 0u << 16 | EDATA_MARK_ROW);
    for (int i = 0; i < samples; i++) {
        edata_put_mark(&b, (uint32_t)(i & 0x7FFF) << 16 | EDATA_MARK_ROW);
        edata_put_u64(&b, 1700000000000000ull + 8333u * (uint64_t)i);
        edata_put_mark(&b, EDATA_MARK_POINT2D);
        edata_put_f42(&b, 0.25 + i * 1e-4);
        edata_put_f42(&b, 0.75 - i * 1e-4);
        for (int eye = 0; eye < 2; eye++) {
            edata_put_mark(&b, EDATA_MARK_POINT3D);
            edata_put_f42(&b, eye ? 31.5 : -31.5);
            edata_put_f42(&b, 12.25);
            edata_put_f42(&b, 600.0 + i % 7);
        }
        const uint32_t valid[] = {1, 1};
        edata_put_u32_array(&b, valid, 2);
        const double pupils[] = {3.25, 3.5};
        edata_put_f16_array(&b, pupils, 2);
    }
    return b;
}

bson_t* request(int settings) {
    bson_t* doc = bson_new();
    bson_t data, item, list, arr;
    bson_append_array_begin(doc, "$data", -1, &data);
    for (int i = 0; i < settings; i++) {
        char key[16];
        const char* k;
        bson_uint32_to_string((uint32_t)i, &k, key, sizeof key);
        bson_append_document_begin(&data, k, -1, &item);
        bson_append_array_begin(&item, "$list", -1, &list);
        BSON_APPEND_INT32(&list, "0", i);
        BSON_APPEND_UTF8(&list, "1", "calibration.point");
        bson_t hint;
        BSON_APPEND_DOCUMENT_BEGIN(&list, "2", &hint);
        BSON_APPEND_DOUBLE(&hint, "$f16", 0.5 + i);
        bson_append_document_end(&list, &hint);
        BSON_APPEND_ARRAY_BEGIN(&list, "3", &arr);
        for (int j = 0; j < 8; j++) {
            char ik[4];
            const char* ikp;
            bson_uint32_to_string((uint32_t)j, &ikp, ik, sizeof ik);
            BSON_APPEND_INT32(&arr, ikp, j * i);
        }
        bson_append_array_end(&list, &arr);
        BSON_APPEND_DOUBLE(&list, "4", 1.0 / (i + 1));
        bson_append_array_end(&item, &list);
        BSON_APPEND_INT32(&item, "id", 7);
        bson_append_document_end(&data, &item);
    }
    bson_append_array_end(doc, &data);
    return doc;
}

void EdataToBson(benchmark::State& state) {
    EdataBuf payload = gaze_stream((int)state.range(0));
    const uint64_t size = payload->available;
    for (auto _ : state) {
        uint32_t len;
        uint8_t* bytes = edata_to_bson_buf(&payload, &len);
        benchmark::DoNotOptimize(bytes);
        bson_free(bytes);
    }
    state.SetBytesProcessed((int64_t)(size * state.iterations()));
    state.counters["payload_bytes"] = (double)size;
    edata_buf_free(&payload);
}
BENCHMARK(EdataToBson)->Arg(1)->Arg(120)->Arg(10000);

void BsonToEdata(benchmark::State& state) {
    bson_t* doc = request((int)state.range(0));
    for (auto _ : state) {
        EdataBuf out = nullptr;
        bson_buf_to_edata(&out, doc);
        benchmark::DoNotOptimize(out);
        edata_buf_free(&out);
    }
    state.SetBytesProcessed((int64_t)doc->len * state.iterations());
    state.counters["request_bytes"] = (double)doc->len;
    bson_destroy(doc);
}
BENCHMARK(BsonToEdata)->Arg(1)->Arg(100)->Arg(10000);

// The check eye_cmd makes before converting a request: every element of
// every nested document steps over to its end. Peer: libbson's own
// structural validation of the same document.
void BsonWalkWhole(benchmark::State& state) {
    bson_t* doc = request((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bson_walk(doc));
    state.SetBytesProcessed((int64_t)doc->len * state.iterations());
    bson_destroy(doc);
}
BENCHMARK(BsonWalkWhole)->Arg(1)->Arg(100)->Arg(10000);

void BsonValidatePeer(benchmark::State& state) {
    bson_t* doc = request((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bson_validate(doc, BSON_VALIDATE_NONE, nullptr));
    state.SetBytesProcessed((int64_t)doc->len * state.iterations());
    bson_destroy(doc);
}
BENCHMARK(BsonValidatePeer)->Arg(1)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
