#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "app/base/csv_lexer.h"
#include "app/base/platform.h"
#include "app/base/text_encoding.h"
#include "app/data/bar_parser.h"

namespace brindlemoxie::app {

void Parser::ReadPiece(Piece* piece, BarRecord* bars) const {
  // The settled layout, with errors of its own and no bar before the piece's first.
  Parser reader = *this;
  reader.error_ = &piece->error;
  reader.previousStamp_ = -1;
  reader.repeatLine_ = 0;
  reader.unevenLine_ = 0;
  const std::string_view text = piece->text;
  std::int64_t lineNumber = piece->firstLine - 1;
  std::int64_t blankLine = 0;  // the first blank line since the last row, 0 if none
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = NextLine(text, &pos);
    ++lineNumber;
    if (TrimLine(line).empty()) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    const bool first = piece->firstRowLine == 0;
    if (first) piece->firstRowLine = lineNumber;
    if (blankLine != 0) {
      piece->errorLine = blankLine;
      reader.Fail(blankLine, "blank line inside the data");
      break;
    }
    SplitFields(line, delimiter_, &reader.fields_);
    BarRecord bar;
    if (!reader.ReadRow(lineNumber, &bar)) {
      piece->errorLine = lineNumber;
      piece->choicesDue = reader.choicesDue_;
      break;
    }
    if (first) {
      piece->firstRowWhen = reader.WrittenStamp();
      piece->firstStamp = reader.previousStamp_;
    }
    bars[piece->barCount++] = bar;
  }
  piece->repeatLine = reader.repeatLine_;
  piece->repeatMessage = std::move(reader.repeatMessage_);
  piece->unevenLine = reader.unevenLine_;
  if (piece->errorLine != 0) return;
  piece->lastStamp = reader.previousStamp_;
  piece->trailingBlank = blankLine;
}

bool Parser::Join(std::vector<Piece>& pieces, std::int64_t blankBefore, ImportedBars* out) {
  std::int64_t pendingBlank = blankBefore;
  std::size_t end = pieces.front().firstBar;  // the end of the bars joined so far
  for (Piece& piece : pieces) {
    // Lines come in order: a blank line left open before the piece, anything up to and in its
    // first row, the first row against the bar before it, then the rest of the piece.
    if (pendingBlank != 0 && piece.firstRowLine != 0) {
      return Fail(pendingBlank, "blank line inside the data");
    }
    const bool firstRowRead =
        piece.firstRowLine != 0 && (piece.errorLine == 0 || piece.errorLine > piece.firstRowLine);
    std::int64_t repeatLine = piece.repeatLine;
    if (firstRowRead) {
      const BarRecord& first = out->bars[piece.firstBar];
      if (piece.firstStamp < previousStamp_) {
        return Fail(piece.firstRowLine, NotRisingMessage(piece.firstRowWhen, first));
      }
      if (!ticks_ && piece.firstStamp == previousStamp_) {
        if (!settings_->resampling && IsDayStamp(piece.firstStamp)) {
          return Fail(piece.firstRowLine, RepeatMessage(piece.firstRowWhen, first));
        }
        repeatLine = piece.firstRowLine;
        piece.repeatMessage = RepeatMessage(piece.firstRowWhen, first);
      }
    }
    if (repeatLine_ == 0 && repeatLine != 0) {
      repeatLine_ = repeatLine;
      repeatMessage_ = std::move(piece.repeatMessage);
    }
    if (unevenLine_ == 0) unevenLine_ = piece.unevenLine;
    // Rows that share a stamp and rows that are not ticks: a file read in one go stops at the
    // later of the first of each, and names the stamp.
    if (!settings_->resampling && repeatLine_ != 0 && unevenLine_ != 0 &&
        (piece.errorLine == 0 || std::max(repeatLine_, unevenLine_) < piece.errorLine)) {
      return Fail(repeatLine_, repeatMessage_);
    }
    if (piece.errorLine != 0) {
      if (error_ != nullptr) *error_ = std::move(piece.error);
      choicesDue_ = piece.choicesDue;
      return false;
    }
    if (piece.barCount > 0) {
      previousStamp_ = piece.lastStamp;
      BarRecord* bars = out->bars.data();
      if (end != piece.firstBar) std::copy_n(bars + piece.firstBar, piece.barCount, bars + end);
      end += piece.barCount;
      pendingBlank = piece.trailingBlank;
    } else if (pendingBlank == 0) {
      pendingBlank = piece.trailingBlank;
    }
  }
  out->bars.resize(end);
  return true;
}

void Parser::ReadPieces(std::vector<Piece>& pieces, std::int64_t firstLine,
                        ImportedBars* out) const {
  // Three steps, each over all the pieces, which the threads take one after another as they
  // come free, so that a thread the system holds back delays no others: count each piece's
  // lines; give the pages of each piece's room in the result memory; read each piece's rows
  // into its room. Between the steps the result is laid out, then sized, by whichever thread
  // finishes a step last.
  std::size_t bars = out->bars.size();
  std::exception_ptr failure;
  bool notUtf8 = false;
  int step = 0;
  auto between = [&]() noexcept {
    try {
      if (step++ == 0) {
        for (Piece& piece : pieces) {
          piece.firstLine = firstLine;
          firstLine += piece.lineCount - 1;
          piece.firstBar = bars;
          bars += piece.room;
          if (piece.notUtf8Line != 0) {
            piece.notUtf8Line += piece.firstLine - 1;
            notUtf8 = true;
          }
        }
        if (!notUtf8) out->bars.reserve(bars);
      } else if (!notUtf8) {
        out->bars.resize(bars);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  };
  const std::size_t helpers = std::min(pieces.size(), static_cast<std::size_t>(UsableCores())) - 1;
  std::barrier sync(static_cast<std::ptrdiff_t>(helpers + 1), between);
  std::array<std::atomic<std::size_t>, 3> next{};  // the next piece of each step
  auto each = [&](int of, auto&& work) {
    for (std::size_t i; (i = next[static_cast<std::size_t>(of)]++) < pieces.size();) {
      work(pieces[i]);
    }
  };
  auto take = [&] {
    each(0, [this](Piece& piece) {
      const auto ends =
          static_cast<std::size_t>(std::count(piece.text.begin(), piece.text.end(), '\n'));
      piece.lineCount = static_cast<std::int64_t>(ends) + 1;
      piece.room = ends + (piece.text.back() == '\n' ? 0 : 1);
      std::size_t bad = 0;
      if (settings_->checkUtf8 && !IsAscii(piece.text) && !IsUtf8(piece.text, &bad)) {
        // Counted from 1 in the piece, until its first line is known.
        piece.notUtf8Line =
            1 + std::count(piece.text.begin(),
                           piece.text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
      }
    });
    sync.arrive_and_wait();
    if (failure == nullptr && !notUtf8) {
      each(1, [out](Piece& piece) {
        PrepareForWriting(out->bars.data() + piece.firstBar, piece.room * sizeof(BarRecord));
      });
    }
    sync.arrive_and_wait();
    if (failure == nullptr && !notUtf8) {
      each(2, [this, out](Piece& piece) { ReadPiece(&piece, out->bars.data() + piece.firstBar); });
    }
  };
  std::vector<std::thread> readers;
  readers.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      readers.emplace_back(take);
    } catch (const std::system_error&) {
      sync.arrive_and_drop();  // one thread fewer takes the pieces
    }
  }
  take();
  for (std::thread& reader : readers) reader.join();
  if (failure != nullptr) std::rethrow_exception(failure);
}

}  // namespace brindlemoxie::app
