#include "view/rate_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace view {

namespace {

constexpr double kWidth = 960, kHeight = 420;
constexpr double kLeft = 90, kRight = 20, kTop = 40, kBottom = 70;

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// 1, 2 or 5 times a power of ten, about a fifth of `span`.
double NiceStep(double span) {
  const double rough = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= rough) return m * power;
  }
  return 10 * power;
}

std::string RateText(double v) {
  char text[32];
  if (v >= 1e6) {
    std::snprintf(text, sizeof text, "%gM", v / 1e6);
  } else if (v >= 1e3) {
    std::snprintf(text, sizeof text, "%gk", v / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%g", v);
  }
  return text;
}

}  // namespace

RatePlot::RatePlot(Micros first, Micros last) : first_(first), last_(std::max(last, first + 1)) {
  const int64_t span = (last_ - first_ + 999'999) / 1'000'000;
  columnSeconds_ = std::max<int64_t>(
      1, (span + static_cast<int64_t>(kColumns) - 1) / static_cast<int64_t>(kColumns));
  const int64_t columns = std::max<int64_t>(1, (span + columnSeconds_ - 1) / columnSeconds_ + 1);
  bytes_.assign(static_cast<std::size_t>(columns), 0);
}

void RatePlot::Add(const StreamEntry& e) {
  if (e.IsChunk()) {
    const int64_t column = (e.time - first_) / 1'000'000 / columnSeconds_;
    if (column >= 0 && column < static_cast<int64_t>(bytes_.size()))
      bytes_[static_cast<std::size_t>(column)] += e.count;
    return;
  }
  if (e.event == "part") parts_.emplace_back(e.time, e.detail);
  if (e.event == "unplugged" || e.event == "waiting" || e.event == "stopped") {
    if (!gapFrom_) gapFrom_ = e.time;
  } else if (e.event == "reconnected" || e.event == "connected" || e.event == "opened") {
    if (gapFrom_) gaps_.emplace_back(*gapFrom_, e.time);
    gapFrom_.reset();
  }
}

std::string RatePlot::Svg(const std::string& title, TimeStyle style, Micros origin) const {
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  const double spanSeconds =
      static_cast<double>(bytes_.size() * static_cast<std::size_t>(columnSeconds_));
  double peak = 0;
  for (const uint64_t b : bytes_)
    peak = std::max(peak, static_cast<double>(b) / static_cast<double>(columnSeconds_));
  const double step = NiceStep(peak > 0 ? peak : 1);
  const double top = std::max(step, std::ceil(peak / step) * step);
  auto x = [&](Micros t) {
    return kLeft + plotW * (static_cast<double>(t - first_) / 1e6) / spanSeconds;
  };
  auto y = [&](double rate) { return kTop + plotH * (1 - rate / top); };

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg +=
      "<text x=\"" + Number(kLeft) + "\" y=\"24\" font-size=\"14\">" + Escaped(title) + "</text>\n";
  // Gaps first, under the data.
  for (const auto& [from, to] : gaps_) {
    const double x0 = std::max(kLeft, x(from)),
                 x1 = std::min(kLeft + plotW, std::max(x(to), x0 + 1));
    svg += "<rect x=\"" + Number(x0) + "\" y=\"" + Number(kTop) + "\" width=\"" + Number(x1 - x0) +
           "\" height=\"" + Number(plotH) + "\" fill=\"#d9d9d9\"><title>gap " +
           Escaped(DurationText(to - from)) + "</title></rect>\n";
  }
  // Rate as steps.
  std::string path = "M" + Number(kLeft) + "," + Number(y(0));
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    const double rate = static_cast<double>(bytes_[i]) / static_cast<double>(columnSeconds_);
    const double x0 = kLeft + plotW * static_cast<double>(i) / static_cast<double>(bytes_.size());
    const double x1 =
        kLeft + plotW * static_cast<double>(i + 1) / static_cast<double>(bytes_.size());
    path += " L" + Number(x0) + "," + Number(y(rate)) + " L" + Number(x1) + "," + Number(y(rate));
  }
  path += " L" + Number(kLeft + plotW) + "," + Number(y(0)) + " Z";
  svg += "<path d=\"" + path + "\" fill=\"#9ecae1\" stroke=\"#2171b5\" stroke-width=\"1\"/>\n";
  // Parts.
  const bool labelParts = parts_.size() <= 12;
  for (const auto& [when, name] : parts_) {
    const double px = x(when);
    svg += "<line x1=\"" + Number(px) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(px) +
           "\" y2=\"" + Number(kTop + plotH) + "\" stroke=\"#e6550d\" stroke-dasharray=\"4 3\"/>\n";
    if (labelParts) {
      svg += "<text x=\"" + Number(px + 3) + "\" y=\"" + Number(kTop + 12) +
             "\" fill=\"#e6550d\" font-size=\"10\">" + Escaped(name) + "</text>\n";
    }
  }
  // Axes, ticks and their labels.
  svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(kTop + plotH) + "\" x2=\"" +
         Number(kLeft + plotW) + "\" y2=\"" + Number(kTop + plotH) + "\" stroke=\"black\"/>\n";
  svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(kLeft) +
         "\" y2=\"" + Number(kTop + plotH) + "\" stroke=\"black\"/>\n";
  for (double v = 0; v <= top + step / 2; v += step) {
    svg += "<line x1=\"" + Number(kLeft - 4) + "\" y1=\"" + Number(y(v)) + "\" x2=\"" +
           Number(kLeft) + "\" y2=\"" + Number(y(v)) + "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + Number(kLeft - 6) + "\" y=\"" + Number(y(v) + 4) +
           "\" text-anchor=\"end\">" + RateText(v) + "</text>\n";
  }
  TimeColumn times(style, origin);
  constexpr int kTicks = 5;
  for (int i = 0; i <= kTicks; ++i) {
    const Micros t = first_ + static_cast<Micros>(spanSeconds * 1e6 * i / kTicks);
    const double px = x(t);
    std::string label = times.Text(t);
    label = label.substr(0, label.find('.'));
    svg += "<line x1=\"" + Number(px) + "\" y1=\"" + Number(kTop + plotH) + "\" x2=\"" +
           Number(px) + "\" y2=\"" + Number(kTop + plotH + 4) + "\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + Number(px) + "\" y=\"" + Number(kTop + plotH + 18) +
           "\" text-anchor=\"middle\">" + Escaped(label) + "</text>\n";
  }
  const char* axis = style == TimeStyle::Utc        ? "time (UTC)"
                     : style == TimeStyle::Relative ? "time since the start"
                                                    : "time (local)";
  svg += "<text x=\"" + Number(kLeft + plotW / 2) + "\" y=\"" + Number(kHeight - 22) +
         "\" text-anchor=\"middle\">" + std::string(axis) +
         (columnSeconds_ > 1 ? ", " + std::to_string(columnSeconds_) + " s per column" : "") +
         "</text>\n";
  svg += "<text transform=\"translate(18," + Number(kTop + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">bytes per second</text>\n";
  svg += "<rect x=\"" + Number(kLeft + plotW - 190) + "\" y=\"" + Number(kHeight - 14) +
         "\" width=\"10\" height=\"10\" fill=\"#d9d9d9\"/><text x=\"" +
         Number(kLeft + plotW - 176) + "\" y=\"" + Number(kHeight - 5) +
         "\" font-size=\"10\">gap</text>\n";
  svg += "<line x1=\"" + Number(kLeft + plotW - 140) + "\" y1=\"" + Number(kHeight - 9) +
         "\" x2=\"" + Number(kLeft + plotW - 128) + "\" y2=\"" + Number(kHeight - 9) +
         "\" stroke=\"#e6550d\" stroke-dasharray=\"4 3\"/><text x=\"" +
         Number(kLeft + plotW - 124) + "\" y=\"" + Number(kHeight - 5) +
         "\" font-size=\"10\">new part</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace view
