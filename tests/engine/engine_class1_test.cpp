// Class 1 calls against a scripted modem.

#include "engine_fixture.h"

TEST_F(EngineTest, Class1OnePageCall)
{
    WriteApf(file, {{0, WhiteLines(20)}});
    modem.Recipients = {{"5551234", file, ""}};
    Class1Prepare();
    Class1Dial();
    Class1Train();
    Class1Page("96", "[FF 13 2F]");
    Class1Release();
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    EXPECT_EQ(modem.RowsLeft(), 0u);
    EXPECT_EQ(fGetRemoteID(fax), "123                 ");
    EXPECT_EQ(Cd(fax).SessionBPS, 9600);
    // The training check: 1.5 s of zeros at 9600 bit/s.
    EXPECT_EQ(modem.DataBlocks[2], std::string(1728, '\0'));
    EXPECT_EQ(modem.Params(FaxMsgLog), (std::vector<std::intptr_t>{lfaxTransmitStart, lfaxTransmitOk}));
}
