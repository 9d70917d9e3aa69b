// The VST 2.4 host boundary: the record's callbacks, dispatcher routing to
// the effect and the editor, requests the effect does not answer, string
// limits and the display routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "shell/HostText.h"
#include "tests/shell/TestHost.h"
#include "vst2/AEffEditor.h"
#include "vst2/VST_ZRV4.h"

namespace
{

// Stands in for the effect's editor. It appends one line to the shared log for each call it
// receives, so a test can compare the calls that reached the editor, and their order, with a list.
class RecordingEditor : public AEffEditor
{
  public:
    // ERect holds top, left, bottom, right. That makes 890 the right edge, which the rect test
    // reads back.
    explicit RecordingEditor(std::vector<std::string>& log) : log(log) { rect = {0, 0, 162, 890}; }
    // Logging the destructor shows that effClose destroys the editor the effect holds.
    ~RecordingEditor() override { log.push_back("editor deleted"); }
    // Hands out the address of the member, so the pointer stays valid for as long as this editor
    // lives.
    bool getRect(ERect** r) override
    {
        *r = &rect;
        return true;
    }
    bool open(void* ptr) override
    {
        // Writes the window pointer as an integer, so the value 42 passed as a pointer appears in
        // the log as "open 42".
        log.push_back("open " + std::to_string(reinterpret_cast<uintptr_t>(ptr)));
        return true;
    }
    void close() override { log.push_back("close"); }
    void idle() override { log.push_back("idle"); }
    bool setKnobMode(VstInt32 mode) override
    {
        log.push_back("knob " + std::to_string(mode));
        return true;
    }
    ERect rect;
    // Only a reference to the log is stored, so the vector must outlive the editor. In the tests
    // it is declared before the effect.
    std::vector<std::string>& log;
};

using testhost::dispatch;

// Replaces the effect's own editor by one that records what reaches it.
void recordEditor(VST_ZRV4& fx, std::vector<std::string>& log)
{
    AEffEditor* own = fx.getEditor();
    // Detaches the old editor before deleting it, so the effect never holds a pointer to freed
    // memory.
    fx.setEditor(nullptr);
    delete own;
    fx.setEditor(new RecordingEditor(log));
}

TEST(Vst2Boundary, RecordCallbacksReachTheEffect)
{
    // These tests end fx only through effClose; no delete follows.
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    AEffect* e = fx->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->object, fx);
    e->setParameter(e, kGainClean, 0.25f);
    EXPECT_FLOAT_EQ(e->getParameter(e, kGainClean), 0.25f);
    EXPECT_FLOAT_EQ(fx->getParameter(kGainClean), 0.25f);
    // Missing buffers process nothing, and the obsolete accumulating call adds nothing.
    e->processReplacing(e, nullptr, nullptr, 7);
    e->processDoubleReplacing(e, nullptr, nullptr, 7);
    e->process(e, nullptr, nullptr, 7);
    dispatch(e, effClose);
}

// A record that is not ours, or has no object behind it, must not be followed.
TEST(Vst2Boundary, ForeignOrEmptyRecordIsRefused)
{
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    fx->setParameter(kGainClean, 0.75f);
    // Works on a copy of the record, so the real record keeps its magic and object throughout.
    AEffect copy = *fx->getAeffect();
    copy.object = nullptr;
    EXPECT_EQ(dispatch(&copy, effGetVstVersion), 0);
    copy.setParameter(&copy, kGainClean, 0.0f);
    EXPECT_EQ(copy.getParameter(&copy, kGainClean), 0.0f);
    copy.processReplacing(&copy, nullptr, nullptr, 4);
    copy.object = fx;
    // With the object restored but the magic cleared, the record must still be refused.
    copy.magic = 0;
    EXPECT_EQ(dispatch(&copy, effGetVstVersion), 0);
    EXPECT_EQ(copy.getParameter(&copy, kGainClean), 0.0f);
    copy.setParameter(&copy, kGainClean, 0.0f);
    EXPECT_EQ(copy.dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    copy.setParameter(nullptr, kGainClean, 0.0f);
    copy.processDoubleReplacing(nullptr, nullptr, nullptr, 4);
    // The value is still 0.75, so none of the refused setParameter calls reached fx.
    EXPECT_FLOAT_EQ(fx->getParameter(kGainClean), 0.75f);
    AEffect* e = fx->getAeffect();
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);
    dispatch(e, effClose);
}

TEST(Vst2Boundary, DispatcherChecksWhatTheHostHands)
{
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    AEffect* e = fx->getAeffect();
    // Only indices 0 to kNumVstParameters - 1 can be automated; one past the end and -1 both
    // answer 0.
    EXPECT_EQ(dispatch(e, effCanBeAutomated, kNumVstParameters - 1), 1);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, kNumVstParameters), 0);
    EXPECT_EQ(dispatch(e, effCanBeAutomated, -1), 0);
    // A value that does not fit 32 bits is not cut to one that does.
    char name[kVstMaxProgNameLen];
    // The low 32 bits of 1 << 40 are 0. A value cut to 32 bits would name program 0, which the
    // next line shows succeeding.
    EXPECT_EQ(dispatch(e, effGetProgramNameIndexed, 0, static_cast<VstIntPtr>(1) << 40, name), 0);
    EXPECT_EQ(dispatch(e, effGetProgramNameIndexed, 0, 0, name), 1);

    // String requests with no buffer write nothing anywhere.
    for (VstInt32 op : {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName,
                        effSetProgramName, effGetEffectName, effGetVendorString, effGetProductString,
                        effCanDo, effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties})
        EXPECT_EQ(dispatch(e, op, 0, 0, nullptr), 0) << op;
    // Long texts stop at the ABI limit.
    std::string longName(200, 'n');
    dispatch(e, effSetProgramName, 0, 0, longName.data());
    // The buffer passed is exactly kVstMaxProgNameLen bytes; overran reports a write past it.
    const testhost::Text program = testhost::queryText(e, effGetProgramName, 0, 0, kVstMaxProgNameLen);
    EXPECT_FALSE(program.overran);
    // From the 200 characters, kVstMaxProgNameLen - 1 are kept, leaving room for the terminator.
    EXPECT_EQ(program.value, std::string(kVstMaxProgNameLen - 1, 'n'));
    dispatch(e, effClose);
}

TEST(Vst2Boundary, EditorRequestsReachTheEditor)
{
    std::vector<std::string> log;
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    AEffect* e = fx->getAeffect();
    AEffEditor* own = fx->getEditor();
    fx->setEditor(nullptr);
    delete own;
    // Removing the editor clears effFlagsHasEditor, and setting one raises it again.
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    // Without an editor every editor request answers 0.
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(42)), 0);
    dispatch(e, effEditIdle);
    dispatch(e, effEditClose);

    fx->setEditor(new RecordingEditor(log));
    EXPECT_EQ(e->flags & effFlagsHasEditor, effFlagsHasEditor);
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 890);
    // A null place to store the rect is refused even though an editor exists.
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(42)), 1);
    dispatch(e, effEditIdle);
    EXPECT_EQ(dispatch(e, effSetEditKnobMode, 0, kLinearMode), 1);
    // Cut to 32 bits, this value would become kLinearMode. Refusing it keeps a second "knob" line
    // out of the log.
    EXPECT_EQ(dispatch(e, effSetEditKnobMode, 0, (static_cast<VstIntPtr>(1) << 40) + kLinearMode), 0);
    // Keys stay with the host, whatever the modifier.
    EXPECT_EQ(dispatch(e, effEditKeyDown, 65, 3, nullptr, 1.0f), 0);
    EXPECT_EQ(dispatch(e, effEditKeyDown, 66, 0, nullptr, -1.0e9f), 0);
    EXPECT_EQ(dispatch(e, effEditKeyUp, 65), 0);
    dispatch(e, effEditClose);
    // The idle and close sent before the editor existed do not appear. Neither do getRect or the
    // key events, because they do not log.
    const std::vector<std::string> expected = {"open 42", "idle", "knob 2", "close"};
    EXPECT_EQ(log, expected);
    log.clear();
    dispatch(e, effClose); // the effect deletes its editor
    EXPECT_EQ(log, std::vector<std::string>{"editor deleted"});
}

TEST(Vst2Boundary, AutomationReachesTheHost)
{
    // The host record is shared across tests, so earlier automation is cleared before the count is
    // checked.
    testhost::host().automated.clear();
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    fx->setParameterAutomated(kGainClean, 0.75f);
    ASSERT_EQ(testhost::host().automated.size(), 1u);
    EXPECT_EQ(testhost::host().automated[0].effect, fx->getAeffect());
    EXPECT_EQ(testhost::host().automated[0].index, kGainClean);
    EXPECT_FLOAT_EQ(testhost::host().automated[0].value, 0.75f);
    EXPECT_FLOAT_EQ(fx->getParameter(kGainClean), 0.75f);
    dispatch(fx->getAeffect(), effClose);

    // Without a host callback the parameter is still set.
    VST_ZRV4* orphan = new VST_ZRV4(nullptr);
    orphan->setParameterAutomated(kGainClean, 0.5f);
    EXPECT_FLOAT_EQ(orphan->getParameter(kGainClean), 0.5f);
    // With no host callback, beginEdit reports failure.
    EXPECT_FALSE(orphan->beginEdit(kGainClean));
    // The count is still 1, so the orphan reached no host.
    EXPECT_EQ(testhost::host().automated.size(), 1u);
    // Deleted directly, not through effClose as the other effects are.
    delete orphan;
}

TEST(Vst2Boundary, UnknownRequestsAnswerZero)
{
    std::vector<std::string> log;
    VST_ZRV4* fx = new VST_ZRV4(testhost::callback);
    recordEditor(*fx, log);
    AEffect* e = fx->getAeffect();
    char buffer[256] = {};
    // Beyond the named requests, this list also sends one past the last known code, an arbitrary
    // large code and a negative code.
    for (VstInt32 op : std::initializer_list<VstInt32>{
             effGetVu, effIdentify, effGetChunk, effSetChunk, effProcessEvents, effString2Parameter,
             effSetBypass, effGetTailSize, effVendorSpecific, effSetProcessPrecision, effGetPlugCategory,
             effCanDo, effGetNumMidiInputChannels, effStartProcess, effStopProcess, effShellGetNextPlugin,
             static_cast<VstInt32>(effGetNumMidiOutputChannels + 1), 12345, -7})
        EXPECT_EQ(dispatch(e, op, 1, 1, buffer, 1.0f), 0) << op;
    // No unknown request reaches the editor.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(buffer[0], 0);
    dispatch(e, effClose);
}

std::string show(float v, int maxLen = kVstMaxParamStrLen)
{
    char text[64];
    // A non-zero fill means a missing terminator would make strlen run beyond maxLen and fail the
    // check below.
    std::memset(text, 0x7f, sizeof(text));
    HostText::number(v, text, maxLen);
    // With the default limit every result is at most 8 characters, as the expected strings show.
    EXPECT_LE(std::strlen(text), static_cast<size_t>(maxLen));
    return text;
}
TEST(Vst2Boundary, FloatToText)
{
    EXPECT_EQ(show(0.5f), "0.500000");
    EXPECT_EQ(show(1.0f), "1.000000");
    EXPECT_EQ(show(0.0f), "0.000000");
    // Rounded, not cut: 0.7f is 0.69999998... in binary.
    EXPECT_EQ(show(0.7f), "0.700000");
    EXPECT_EQ(show(0.0001f), "0.000100");
    // Decimals shrink as integer digits grow: "12." leaves five places within 8 characters.
    EXPECT_EQ(show(12.25f), "12.25000");
    EXPECT_EQ(show(-0.5f), "-0.50000");
    EXPECT_EQ(show(-12.5f), "-12.5000");
    EXPECT_EQ(show(1234567.0f), "1234567");
    EXPECT_EQ(show(12345678.0f), "12345678");
    // A carry from rounding adds an integer digit and still fits.
    EXPECT_EQ(show(-9.999999f), "-10.0000");
    // 1e8 needs 9 integer digits, and -1e7 needs 8 digits plus the sign. Neither fits in 8
    // characters, so both give "Huge!".
    EXPECT_EQ(show(1.0e8f), "Huge!");
    EXPECT_EQ(show(-1.0e7f), "Huge!");
    EXPECT_EQ(show(std::numeric_limits<float>::max()), "Huge!");
    EXPECT_EQ(show(-std::numeric_limits<float>::infinity()), "Huge!");
    EXPECT_EQ(show(std::numeric_limits<float>::quiet_NaN()), "NaN");
    // A limit of 4 keeps two decimals, and a limit of 0 leaves an empty string.
    EXPECT_EQ(show(0.5f, 4), "0.50");
    EXPECT_EQ(show(0.5f, 0), "");
    // Wide buffers get the digits a double holds exactly, no more.
    EXPECT_EQ(show(0.123456789f, 63), "0.12345679104328");
}

TEST(Vst2Boundary, BoundedCopy)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // With a limit of 4, the code writes four characters and a terminator at index 4; index 5
    // keeps its 'x'.
    HostText::copy(buffer, "abcdefghij", 4);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');
    HostText::copy(buffer, "ab", 4);
    EXPECT_STREQ(buffer, "ab");
    // Cut inside a two-byte character, the character goes; one that fits stays.
    HostText::copy(buffer, "ab\u00d7c", 3);
    EXPECT_STREQ(buffer, "ab");
    HostText::copy(buffer, "ab\u00d7c", 4);
    EXPECT_STREQ(buffer, "ab\u00d7");
}

} // namespace
