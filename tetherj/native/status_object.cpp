/*
 * Copies a ParsedStatusV2 record into the fields of a Java status object through JNI. A table of
 * field names and signatures, in record order, is looked up once into a cache of field
 * identifiers, taken from the first object's class. A parallel table of member pointers gives the
 * 27 flags, and named indices past the flags reach the two byte fields, rawLength and raw.
 * fillStatusObject fills the cache before it sets anything, and sets nothing when any lookup
 * fails.
 */
#include "status_object.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// A Java field as GetFieldID takes it: its name and its JNI type signature ("Z" boolean, "B" byte,
// "I" int, "[B" byte array).
struct FieldName {
    const char* name;
    const char* signature;
};

// The first kFlagCount entries of kFields are the boolean flags, matched to kFlags one for one by
// index.
constexpr std::size_t kFlagCount = 27;

// In the order the record holds them.
constexpr FieldName kFields[] = {
    {"coverOpen", "Z"},
    {"offline", "Z"},
    {"compulsionSwitch", "Z"},
    {"overTemp", "Z"},
    {"unrecoverableError", "Z"},
    {"cutterError", "Z"},
    {"mechError", "Z"},
    {"headThermistorError", "Z"},
    {"receiveBufferOverflow", "Z"},
    {"pageModeCmdError", "Z"},
    {"blackMarkError", "Z"},
    {"presenterPaperJamError", "Z"},
    {"headUpError", "Z"},
    {"voltageError", "Z"},
    {"receiptBlackMarkDetection", "Z"},
    {"receiptPaperEmpty", "Z"},
    {"receiptPaperNearEmptyInner", "Z"},
    {"receiptPaperNearEmptyOuter", "Z"},
    {"presenterPaperPresent", "Z"},
    {"peelerPaperPresent", "Z"},
    {"stackerFull", "Z"},
    {"slipTOF", "Z"},
    {"slipCOF", "Z"},
    {"slipBOF", "Z"},
    {"validationPaperPresent", "Z"},
    {"slipPaperPresent", "Z"},
    {"etbAvailable", "Z"},
    {"etbCounter", "B"},
    {"presenterState", "B"},
    {"rawLength", "I"},
    {"raw", "[B"},
};
constexpr std::size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
static_assert(kFieldCount == 31, "27 flags, two bytes, rawLength and raw");

// Indices for the fields after the flags: kEtbCounter is 27, then presenterState 28, rawLength 29
// and raw 30.
enum : std::size_t { kEtbCounter = kFlagCount, kPresenterState, kRawLength, kRaw };

// Index i here and index i of kFields must name the same flag, or a value lands in the wrong Java
// field.
constexpr uint32_t ParsedStatusV2::*kFlags[kFlagCount] = {
    &ParsedStatusV2::coverOpen,
    &ParsedStatusV2::offline,
    &ParsedStatusV2::compulsionSwitch,
    &ParsedStatusV2::overTemp,
    &ParsedStatusV2::unrecoverableError,
    &ParsedStatusV2::cutterError,
    &ParsedStatusV2::mechError,
    &ParsedStatusV2::headThermistorError,
    &ParsedStatusV2::receiveBufferOverflow,
    &ParsedStatusV2::pageModeCmdError,
    &ParsedStatusV2::blackMarkError,
    &ParsedStatusV2::presenterPaperJamError,
    &ParsedStatusV2::headUpError,
    &ParsedStatusV2::voltageError,
    &ParsedStatusV2::receiptBlackMarkDetection,
    &ParsedStatusV2::receiptPaperEmpty,
    &ParsedStatusV2::receiptPaperNearEmptyInner,
    &ParsedStatusV2::receiptPaperNearEmptyOuter,
    &ParsedStatusV2::presenterPaperPresent,
    &ParsedStatusV2::peelerPaperPresent,
    &ParsedStatusV2::stackerFull,
    &ParsedStatusV2::slipTOF,
    &ParsedStatusV2::slipCOF,
    &ParsedStatusV2::slipBOF,
    &ParsedStatusV2::validationPaperPresent,
    &ParsedStatusV2::slipPaperPresent,
    &ParsedStatusV2::etbAvailable,
};

// Filled without a lock: threads that look the identifiers up at the same
// time store the same values, and the flag is raised only after all are stored.
std::atomic<jfieldID> cachedFields[kFieldCount];
// Its release store pairs with the acquire load in fillCache, so a thread that sees it raised also
// sees every stored identifier.
std::atomic<bool> cacheFilled{false};

bool fillCache(JNIEnv* env, jobject status) {
    if (cacheFilled.load(std::memory_order_acquire))
        return true;
    jclass type = env->GetObjectClass(status);
    bool found = true;
    // The loop stops at the first field not found; the flag stays down, so the next call looks
    // them all up again.
    for (std::size_t i = 0; i < kFieldCount && found; ++i) {
        jfieldID field = env->GetFieldID(type, kFields[i].name, kFields[i].signature);
        found = field != nullptr;
        cachedFields[i].store(field, std::memory_order_relaxed);
    }
    // Freed here so that repeated lookups do not pile up local references.
    env->DeleteLocalRef(type);
    if (found)
        cacheFilled.store(true, std::memory_order_release);
    return found;
}

// Relaxed is enough, since fillCache's acquire load comes before any read made through this.
jfieldID field(std::size_t index) { return cachedFields[index].load(std::memory_order_relaxed); }

} // namespace

void fillStatusObject(JNIEnv* env, jobject status, const ParsedStatusV2& record) {
    if (!fillCache(env, status))
        return;
    for (std::size_t i = 0; i < kFlagCount; ++i)
        env->SetBooleanField(status, field(i), static_cast<jboolean>(record.*kFlags[i] & 0xFF));
    env->SetByteField(status, field(kEtbCounter), static_cast<jbyte>(record.etbCounter));
    env->SetByteField(status, field(kPresenterState), static_cast<jbyte>(record.presenterState));
    env->SetIntField(status, field(kRawLength), static_cast<jint>(record.rawLength));

    // Never more than the record holds, whatever rawLength says.
    const jsize length = record.rawLength < sizeof(record.raw) ? static_cast<jsize>(record.rawLength)
                                                               : static_cast<jsize>(sizeof(record.raw));
    // When the object's raw field is null, no bytes are copied, although rawLength has already
    // been set.
    auto raw = static_cast<jbyteArray>(env->GetObjectField(status, field(kRaw)));
    if (raw != nullptr) {
        // An array shorter than length leaves the JVM's index error pending.
        env->SetByteArrayRegion(raw, 0, length, reinterpret_cast<const jbyte*>(record.raw));
        env->DeleteLocalRef(raw);
    }
}
