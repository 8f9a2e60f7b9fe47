#include <cstdio>

#include <gtest/gtest.h>

#include "cli/TerminalView.h"

namespace mendora {
namespace {

// Captures what the view prints into two memory streams.
class TerminalViewTest : public ::testing::Test {
 protected:
  TerminalViewTest()
      : out_(open_memstream(&outBuffer_, &outSize_)), err_(open_memstream(&errBuffer_, &errSize_)) {}
  ~TerminalViewTest() override {
    std::fclose(out_);
    std::fclose(err_);
    std::free(outBuffer_);
    std::free(errBuffer_);
  }
  std::string Out() {
    std::fflush(out_);
    return std::string(outBuffer_, outSize_);
  }
  std::string Err() {
    std::fflush(err_);
    return std::string(errBuffer_, errSize_);
  }

  char* outBuffer_ = nullptr;
  std::size_t outSize_ = 0;
  char* errBuffer_ = nullptr;
  std::size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

TEST_F(TerminalViewTest, PrintsEachPieceOnceAsTheBatchShowsIt) {
  TerminalView view(out_, err_);
  view.SetOutputText("");
  view.AppendOutputText("a.zef\n  : Recovered. [a_recovered.zef]\n");
  view.Pause();
  view.AppendOutputText("\n-- \nRecovered files :    1.");
  view.SetOutputText("a.zef\n  : Recovered. [a_recovered.zef]\n\n-- \nRecovered files :    1.");
  view.ScrollToEndAndRepaint();
  view.ShowInformation("The recovery process has been completed.", "Mendora");
  EXPECT_EQ(Out(),
            "a.zef\n  : Recovered. [a_recovered.zef]\n\n-- \nRecovered files :    1.\n"
            "The recovery process has been completed.\n");
  EXPECT_EQ(Err(), "");
}

TEST_F(TerminalViewTest, AWholeNewTextIsPrintedOnALineOfItsOwn) {
  TerminalView view(out_, err_);
  view.SetOutputText("Unable to open the file in the corresponding drive.");
  view.ShowInformation("Done.", "Mendora");
  view.AppendOutputText("x");
  view.SetOutputText("other");
  EXPECT_EQ(Out(), "Unable to open the file in the corresponding drive.\nDone.\nx\nother");
}

TEST_F(TerminalViewTest, ErrorsGoToStandardError) {
  TerminalView view(out_, err_);
  view.ShowError("Unable to write the run log /x/Mendora_1.log.", "Mendora");
  EXPECT_EQ(Err(), "mendora-cli: Unable to write the run log /x/Mendora_1.log.\n");
  EXPECT_EQ(Out(), "");
}

}  // namespace
}  // namespace mendora
