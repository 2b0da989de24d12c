#pragma once

// The one list of the fax transmit states. Each entry is X(name, number, after): the state's
// name without its "tf" prefix, its fixed number (logs record it), and what the handler does
// after a step in that state: Continue (step again at once), Line (step again while received
// characters wait) or Wait (leave until the next event). The engine's enum, the state names and
// the dispatch log's subkinds are all generated from it. Numbers stay fixed: a state that goes
// leaves its number unused (33), and new states take numbers after the last.
#define TELVANE_SEND_STATES(X)                                                                                         \
    X(None, 0, Wait)                                                                                                   \
    X(GetEntry, 1, Continue)                                                                                           \
    X(Init, 2, Continue)                                                                                               \
    X(1Init1, 3, Line)                                                                                                 \
    X(2Init1, 4, Line)                                                                                                 \
    X(2Init1A, 5, Line)                                                                                                \
    X(2Init1B, 6, Line)                                                                                                \
    X(2Init2, 7, Line)                                                                                                 \
    X(2Init3, 8, Line)                                                                                                 \
    X(Dial, 9, Continue)                                                                                               \
    X(RetryWait, 10, Wait)                                                                                             \
    X(1Connect, 11, Line)                                                                                              \
    X(1SendTSI, 12, Line)                                                                                              \
    X(1TSIResponse, 13, Line)                                                                                          \
    X(1DCSResponse, 14, Line)                                                                                          \
    X(1TrainStart, 15, Line)                                                                                           \
    X(1TrainFinish, 16, Line)                                                                                          \
    X(1WaitCFR, 17, Line)                                                                                              \
    X(1WaitPageConnect, 18, Line)                                                                                      \
    X(2Connect, 19, Line)                                                                                              \
    X(2GetParams, 20, Line)                                                                                            \
    X(WaitXon, 21, Chars)                                                                                              \
    X(WaitFreeHeader, 22, Wait)                                                                                        \
    X(SendPageHeader, 23, Continue)                                                                                    \
    X(OpenCover, 24, Continue)                                                                                         \
    X(SendCover, 25, Wait)                                                                                             \
    X(PrepPage, 26, Continue)                                                                                          \
    X(SendPage, 27, Wait)                                                                                              \
    X(DrainPage, 28, Wait)                                                                                             \
    X(1PageEnd, 29, Line)                                                                                              \
    X(1PreparePostPage, 30, Continue)                                                                                  \
    X(1SendPostPage, 31, Line)                                                                                         \
    X(1PostPageSent, 32, Line)                                                                                         \
    X(1WaitMCF, 34, Line)                                                                                              \
    X(1SendDCN, 35, Line)                                                                                              \
    X(1Hangup, 36, Line)                                                                                               \
    X(1WaitHangup, 37, Line)                                                                                           \
    X(2SendEOP, 38, Continue)                                                                                          \
    X(2WaitFPTS, 39, Line)                                                                                             \
    X(2WaitFET, 40, Line)                                                                                              \
    X(2WaitPageOK, 41, Line)                                                                                           \
    X(2SendNewParams, 42, Continue)                                                                                    \
    X(2NextPage, 43, Continue)                                                                                         \
    X(20CheckPage, 44, Line)                                                                                           \
    X(Close, 45, Continue)                                                                                             \
    X(CompleteOK, 46, Continue)                                                                                        \
    X(Abort, 47, Continue)                                                                                             \
    X(Done, 48, Wait)                                                                                                  \
    X(1EcmSendBlock, 49, Continue)                                                                                     \
    X(1EcmSendFrames, 50, Line)                                                                                        \
    X(1EcmFramesSent, 51, Line)
