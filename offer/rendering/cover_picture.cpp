#include "offer/rendering/cover_picture.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <png.h>
#include <zlib.h>
#include FT_FREETYPE_H
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "offer/sources/json_io.h"
#include "offer/sources/settings.h"
#include "offer/sources/text_utils.h"
#include "offer/sources/unicode.h"

namespace quor {
namespace {

// ---- Faces ------------------------------------------------------------------

// Faces are loaded once per file and kept for the life of the process;
// cairo locks a FreeType face while it renders with it, so the cached faces
// serve concurrent exports.
std::mutex& face_mutex() {
  static std::mutex m;
  return m;
}

cairo_font_face_t* default_face() {
  static cairo_font_face_t* face =
      cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  return face;
}

// The face of a TrueType file; null when it cannot be loaded.
cairo_font_face_t* load_cover_font(const std::filesystem::path& file) {
  if (file.empty()) return nullptr;
  std::lock_guard lock(face_mutex());
  static FT_Library library = nullptr;
  static std::map<std::string, cairo_font_face_t*> faces;
  auto it = faces.find(file.string());
  if (it != faces.end()) return it->second;
  cairo_font_face_t* face = nullptr;
  if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
  FT_Face ft_face = nullptr;
  if (library && FT_New_Face(library, file.c_str(), 0, &ft_face) == 0) {
    if (FT_IS_SCALABLE(ft_face)) {
      face = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
      if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        face = nullptr;
      }
    }
    if (!face) FT_Done_Face(ft_face);
  }
  faces[file.string()] = face;
  return face;
}

cairo_font_face_t* face_or_default(const std::filesystem::path& file) {
  cairo_font_face_t* face = load_cover_font(file);
  return face ? face : default_face();
}

// fontconfig's file for a pattern such as "Roboto:medium" (empty when none).
std::filesystem::path fontconfig_match(const std::string& pattern_text) {
  std::filesystem::path out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
  if (!pattern) return out;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    out = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

// ---- Measuring and drawing text ------------------------------------------------

struct CairoContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using ContextPtr = std::unique_ptr<cairo_t, CairoContextDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// Cairo refuses invalid UTF-8 by putting the context into an error state,
// so every text is made valid first.
std::string drawable_text(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : make_valid_utf8(text);
}

void select_font(cairo_t* cr, cairo_font_face_t* face, double size_px) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size_px);
}

double font_ascent(cairo_t* cr) {
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  return extents.ascent;
}

TextBox measure_text(cairo_t* cr, cairo_font_face_t* face, double size_px, std::string_view text) {
  select_font(cr, face, size_px);
  std::string valid = drawable_text(text);
  double ascent = font_ascent(cr);
  cairo_text_extents_t e;
  cairo_text_extents(cr, valid.c_str(), &e);
  if (e.width <= 0 && e.height <= 0) return TextBox{0, ascent, e.x_advance, ascent};
  return TextBox{e.x_bearing, ascent + e.y_bearing, e.x_bearing + e.width, ascent + e.y_bearing + e.height};
}

SizedTextMeasure measure_on(std::shared_ptr<cairo_t> cr, cairo_font_face_t* face) {
  return [cr, face](double size_px) -> TextMeasure {
    return [cr, face, size_px](std::string_view text) { return measure_text(cr.get(), face, size_px, text); };
  };
}

// Draws the lines from the block's start: each line with its ascender line
// at y, the next one line_gap below the ink of the line before. Returns the
// bottom of the last line's ink (the start y when nothing is drawn).
double draw_cover_lines(cairo_t* cr, cairo_font_face_t* face, const CoverText& item, const FittedText& fitted) {
  double y = item.y;
  double bottom = item.y;
  for (const std::string& line : fitted.lines) {
    if (line.empty()) continue;
    std::string text = drawable_text(line);
    TextBox box = measure_text(cr, face, fitted.size_px, text);
    double x = item.align_right ? item.x - box.right : item.x;
    cairo_move_to(cr, x, y + font_ascent(cr));
    cairo_show_text(cr, text.c_str());
    bottom = y + box.bottom;
    y = bottom + item.box.line_gap;
  }
  return bottom;
}

// ---- Logo ----------------------------------------------------------------------

struct LoadedLogo {
  LogoPlacement placement;
  SurfacePtr surface;
};

LoadedLogo load_logo(const std::filesystem::path& path, int box_width, int max_height) {
  LoadedLogo out;
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return out;
  out.placement.choice = LogoChoice::wordmark;
  SurfacePtr image(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return out;
  cairo_surface_flush(image.get());
  cairo_format_t format = cairo_image_surface_get_format(image.get());
  int w = cairo_image_surface_get_width(image.get());
  int h = cairo_image_surface_get_height(image.get());
  int stride = cairo_image_surface_get_stride(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  if (!data || w <= 0 || h <= 0) return out;
  // Bounding box of the pixels that are not fully transparent.
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      bool visible = format != CAIRO_FORMAT_ARGB32 || (row[x] >> 24) != 0;
      if (!visible) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return out;
  LogoPlacement& p = out.placement;
  p.crop_x = left;
  p.crop_y = top;
  p.crop_width = right - left + 1;
  p.crop_height = bottom - top + 1;
  double aspect = double(p.crop_width) / double(p.crop_height);
  if (aspect < LOGO_MIN_ASPECT || aspect > LOGO_MAX_ASPECT) return out;
  p.width = box_width;
  p.height = int(std::floor(box_width / aspect));
  if (max_height > 0 && p.height > max_height) {
    p.height = max_height;
    p.width = int(std::floor(max_height * aspect));
  }
  if (p.width < 1 || p.height < 1) return out;
  p.choice = LogoChoice::logo;
  out.surface = std::move(image);
  return out;
}

void paint_logo(cairo_t* cr, const LoadedLogo& logo, int x, int y) {
  const LogoPlacement& p = logo.placement;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, double(p.width) / p.crop_width, double(p.height) / p.crop_height);
  cairo_set_source_surface(cr, logo.surface.get(), -p.crop_x, -p.crop_y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_rectangle(cr, 0, 0, p.crop_width, p.crop_height);
  cairo_fill(cr);
  cairo_restore(cr);
}

struct Rgb {
  unsigned char r = 0, g = 0, b = 0;
};

Rgb hex_rgb(std::string_view hex) {
  auto channel = [&](size_t i) { return static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)); };
  return Rgb{channel(0), channel(2), channel(4)};
}

void set_hex_source(cairo_t* cr, std::string_view hex) {
  const Rgb c = hex_rgb(hex);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

int floor_px(double v) { return int(std::floor(v)); }

CoverText text_item(std::string name, std::string text, CoverFontWeight weight, int x, int y, double size,
                    double min_size, double max_width, int max_lines = 1, double line_gap = 0,
                    double max_height = 0) {
  CoverText t;
  t.name = std::move(name);
  t.text = normalize_whitespace(make_valid_utf8(text));
  t.weight = weight;
  t.x = x;
  t.y = y;
  t.box.size_px = size;
  t.box.min_size_px = min_size;
  t.box.max_width = max_width;
  t.box.max_lines = max_lines;
  t.box.line_gap = line_gap;
  t.box.max_height = max_height;
  t.box.wrap = max_lines > 1;
  return t;
}

// Given lines joined so that each stays a line of its own.
std::string given_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    std::string clean = normalize_whitespace(make_valid_utf8(line));
    if (!clean.empty()) out += (out.empty() ? "" : "\n") + clean;
  }
  return out;
}

}  // namespace

// ---- Fonts -------------------------------------------------------------------

CoverFontFiles resolve_cover_font_files(const std::filesystem::path& fonts_dir) {
  struct Weight {
    const char* firm_file;
    const char* open_file;
    const char* fontconfig_style;
  };
  static constexpr std::array<Weight, 4> WEIGHTS = {{
      {FONT_REGULAR_PATH, "Roboto-Regular.ttf", "regular"},
      {FONT_LIGHT_PATH, "Roboto-Light.ttf", "light"},
      {FONT_MEDIUM_PATH, "Roboto-Medium.ttf", "medium"},
      {FONT_BLACK_PATH, "Roboto-Black.ttf", "black"},
  }};
  CoverFontFiles out;
  for (size_t i = 0; i < WEIGHTS.size(); ++i) {
    const Weight& w = WEIGHTS[i];
    // The firm's files are named under the resources folder ("fonts/...").
    std::filesystem::path firm = fonts_dir / std::filesystem::path(w.firm_file).filename();
    std::vector<std::filesystem::path> candidates = {firm, std::filesystem::path(OPEN_FONT_DIR) / w.open_file};
    for (const std::filesystem::path& candidate : candidates) {
      if (load_cover_font(candidate)) {
        out.files[i] = candidate;
        break;
      }
    }
    if (out.files[i].empty()) {
      std::filesystem::path matched;
      {
        std::lock_guard lock(face_mutex());
        matched = fontconfig_match(std::string(OPEN_FONT_FAMILY) + ":" + w.fontconfig_style);
      }
      if (load_cover_font(matched)) out.files[i] = matched;
    }
  }
  return out;
}

const CoverFontFiles& cover_font_files() {
  static const CoverFontFiles files = resolve_cover_font_files(settings().fonts_dir);
  return files;
}

SizedTextMeasure cover_font_measure(const std::filesystem::path& font_file) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  std::shared_ptr<cairo_t> cr(cairo_create(surface.get()), cairo_destroy);
  return measure_on(cr, face_or_default(font_file));
}

// ---- Layout --------------------------------------------------------------------

CoverCanvas cover_canvas_size(long long page_width_emu, long long page_height_emu) {
  double w = std::max<double>(double(page_width_emu), 1.0);
  double h = std::max<double>(double(page_height_emu), 1.0);
  double ratio = std::max(1.2, h / w);
  return CoverCanvas{COVER_CANVAS_WIDTH, floor_px(COVER_CANVAS_WIDTH * ratio)};
}

CoverLayout cover_layout(const CoverCanvas& canvas, const CoverValues& v) {
  CoverLayout l;
  l.canvas = canvas;
  const double W = canvas.width;
  const double H = canvas.height;
  l.margin_x = floor_px(0.075 * W);
  l.top_y = floor_px(0.065 * H);
  l.centre_y = floor_px(0.362 * H);
  l.meta_y = floor_px(0.73 * H);
  const int header_divider_x = floor_px(0.32 * W);
  const int title_divider_x = floor_px(0.48 * W);
  const int meta_x = floor_px(0.51 * W);
  const int meta_divider_x = meta_x - 34;
  const int right_edge = int(W) - l.margin_x;
  constexpr int GAP = 24;  // between a text box and the next divider or box

  l.logo_x = floor_px(0.66 * W);
  l.logo_y = l.top_y + 4;
  l.logo_width = floor_px(0.23 * W);
  l.logo_max_height = floor_px(0.09 * H);

  using F = CoverFontWeight;
  std::vector<CoverText>& t = l.texts;
  // Header: the firm's lines left of the divider, contacts between it and the logo.
  CoverText left = text_item("header_left", "", F::regular, l.margin_x, l.top_y, 34, 20,
                             header_divider_x - GAP + 8 - l.margin_x);
  left.text = given_lines(v.header_left);
  left.box.max_lines = int(v.header_left.size());
  left.box.line_gap = 10;
  t.push_back(left);
  CoverText right = text_item("header_right", "", F::regular, header_divider_x + 22, l.top_y, 34, 20,
                              l.logo_x - GAP - (header_divider_x + 22));
  right.text = given_lines(v.header_right);
  right.box.max_lines = int(v.header_right.size());
  right.box.line_gap = 8;
  t.push_back(right);

  // The large word and the offer title beside it.
  t.push_back(text_item("main_title", v.main_title, F::black, l.margin_x + 55, l.centre_y, 132, 64,
                        title_divider_x - GAP - (l.margin_x + 55)));
  const int title_y = l.centre_y + 18;
  t.push_back(text_item("offer_title", v.offer_title, F::medium, title_divider_x + 56, title_y, 48, 28,
                        floor_px(0.31 * W), 6, 10, l.meta_y - 80 - title_y));

  // Recipient and dates.
  const int meta_left = l.margin_x + 50;
  const int meta_left_width = meta_divider_x - GAP - meta_left;
  const int confidential_y = int(H) - 150;
  t.push_back(text_item("recipient_label", v.recipient_label, F::light, meta_left, l.meta_y, 34, 20,
                        meta_left_width));
  t.push_back(text_item("client_name", v.client_name, F::medium, meta_left, l.meta_y + 58, 38, 22,
                        meta_left_width, 3, 8, confidential_y - GAP - (l.meta_y + 58)));
  const int meta_width = right_edge - meta_x;
  t.push_back(text_item("date_label", v.date_label, F::light, meta_x, l.meta_y - 8, 34, 20, meta_width));
  t.push_back(text_item("document_date", v.document_date, F::medium, meta_x, l.meta_y + 28, 38, 22, meta_width));
  t.push_back(text_item("valid_label", v.valid_label, F::light, meta_x, l.meta_y + 86, 34, 20, meta_width));
  t.push_back(text_item("valid_until", v.valid_until, F::medium, meta_x, l.meta_y + 124, 38, 22, meta_width));

  // Confidentiality note at the foot of the page.
  const int full_width = int(W) - 2 * l.margin_x;
  t.push_back(text_item("confidential_title", v.confidential_title, F::regular, l.margin_x, confidential_y, 34, 20,
                        full_width));
  const int body_y = confidential_y + 56;
  t.push_back(text_item("confidential_body", v.confidential_body, F::light, l.margin_x, body_y, 24, 16, full_width,
                        4, 6, int(H) - 12 - body_y));

  l.wordmark = text_item("wordmark", COVER_WORDMARK, F::black, right_edge, l.top_y, 132, 24, right_edge - l.logo_x,
                         1, 0, l.logo_max_height);
  l.wordmark.align_right = true;

  l.rules = {
      {header_divider_x, l.top_y, header_divider_x, l.top_y + 95, 3, false},
      {title_divider_x, l.centre_y - 8, title_divider_x, l.centre_y + 225, 2, true},
      {title_divider_x + 16, l.centre_y - 8, title_divider_x + 16, l.centre_y + 225, 2, true},
      {meta_divider_x, l.meta_y - 2, meta_divider_x, l.meta_y + 150, 2, false},
  };
  return l;
}

LogoPlacement place_cover_logo(const std::filesystem::path& logo_path, int box_width, int max_height) {
  return load_logo(logo_path, box_width, max_height).placement;
}

// ---- Drawing ----------------------------------------------------------------------

namespace {

// Pixel memory of a picture, in huge pages where the system gives them.
// A picture's tens of megabytes in fresh small pages cost thousands of
// page faults, which took longer than drawing and packing it; so the last
// region of each use (canvas, indices) is kept for the next picture, and
// a picture drawn while another holds it maps its own.
class PixelBuffer {
 public:
  enum class Use { canvas, indices };
  PixelBuffer(Use use, size_t size) : use_(use) {
    std::lock_guard lock(pool_mutex());
    Region& kept = pool()[static_cast<size_t>(use)];
    if (kept.data && kept.capacity >= size) {
      region_ = kept;
      kept = Region{};
    }
    if (!region_.data) {
      region_ = map_region(size);
      fresh_ = true;
    }
  }
  ~PixelBuffer() {
    if (!region_.data) return;
    std::lock_guard lock(pool_mutex());
    Region& kept = pool()[static_cast<size_t>(use_)];
    if (!kept.data || kept.capacity < region_.capacity) {
      release(kept);
      kept = region_;
    } else {
      release(region_);
    }
  }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  // Null when no memory could be mapped.
  unsigned char* data() const { return region_.data; }
  // Whether the memory is newly mapped, so all zero bytes.
  bool fresh() const { return fresh_; }

 private:
  struct Region {
    void* mapped = nullptr;
    size_t mapped_size = 0;
    unsigned char* data = nullptr;
    size_t capacity = 0;
  };
  static constexpr size_t HUGE_PAGE = size_t(2) << 20;

  static std::mutex& pool_mutex() {
    static std::mutex m;
    return m;
  }
  static std::array<Region, 2>& pool() {
    static std::array<Region, 2> regions;
    return regions;
  }
  static Region map_region(size_t size) {
    Region r;
    // Whole huge pages: a last part-page would be faulted in small pages.
    const size_t advised = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    r.mapped_size = advised + HUGE_PAGE;
    void* mapped = ::mmap(nullptr, r.mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return Region{};
    r.mapped = mapped;
    const auto address = reinterpret_cast<uintptr_t>(mapped);
    r.data = static_cast<unsigned char*>(mapped) + ((HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE);
    r.capacity = size;
#ifdef MADV_HUGEPAGE
    ::madvise(r.data, advised, MADV_HUGEPAGE);
#endif
    return r;
  }
  static void release(Region& r) {
    if (r.mapped) ::munmap(r.mapped, r.mapped_size);
    r = Region{};
  }

  Use use_;
  Region region_;
  bool fresh_ = false;
};

// The colours of an RGB24 surface as a palette of at most 256 and an index
// per pixel; nullopt when there are more colours. The cover is flat colour,
// text antialiased over it, rules and the logo: a few hundred colours at most.
struct IndexedPixels {
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::unique_ptr<PixelBuffer> indices;  // width × height, row by row
};

std::optional<IndexedPixels> index_colours(const unsigned char* data, int width, int height, int stride) {
  IndexedPixels out;
  const auto w = static_cast<size_t>(width);
  out.indices = std::make_unique<PixelBuffer>(PixelBuffer::Use::indices, w * static_cast<size_t>(height));
  if (!out.indices->data()) return std::nullopt;
  // Open addressing over 1024 slots; a slot holds colour + 1 (0 is empty).
  std::vector<uint32_t> slots(1024, 0);
  std::vector<unsigned char> slot_index(1024, 0);
  uint32_t last = 0xFFFFFFFF;
  unsigned char last_index = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    unsigned char* indices = out.indices->data() + static_cast<size_t>(y) * w;
    // Most of the cover's rows are flat colour, repeated row after row.
    if (y > 0 && std::memcmp(row, row - stride, w * 4) == 0) {
      std::memcpy(indices, indices - w, w);
      continue;
    }
    for (size_t x = 0; x < w; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + x * 4, 4);
      pixel &= 0x00FFFFFF;
      if (pixel != last) {
        size_t slot = (pixel * 2654435761u) >> 22;
        while (slots[slot] != 0 && slots[slot] != pixel + 1) slot = (slot + 1) & 1023;
        if (slots[slot] == 0) {
          if (out.palette.size() == 256) return std::nullopt;
          slots[slot] = pixel + 1;
          slot_index[slot] = static_cast<unsigned char>(out.palette.size());
          out.palette.push_back(pixel);
        }
        last = pixel;
        last_index = slot_index[slot];
      }
      indices[x] = last_index;
    }
  }
  return out;
}

// Packs 8-bit rows as a PNG: palette indices when a palette is given,
// else RGB triples; row_at(y) gives row y. zlib's fastest level with
// run-length matching packs such a picture about as small as the default
// level and many times faster (cairo's own writer takes the default level,
// and the cover cost most of an export).
std::optional<std::string> png_rows(int width, int height, const std::vector<png_color>& palette,
                                    const std::function<const unsigned char*(int)>& row_at) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  // libpng reports its errors by longjmp; what it skips here is freed by
  // the destructors of the caller's buffers and of `out` when the function
  // returns.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
      },
      nullptr);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  const auto w = static_cast<png_uint_32>(width);
  const auto h = static_cast<png_uint_32>(height);
  if (!palette.empty()) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Every index names a palette entry: libpng need not check each pixel.
    png_set_check_for_invalid_index(png, 0);
  } else {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
  }
  png_write_info(png, info);
  // libpng takes a non-const row but does not change it.
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<unsigned char*>(row_at(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Packs an RGB24 surface as a PNG: with a palette when it has at most 256
// colours (a third of the bytes to pack), else as 8-bit RGB.
std::optional<std::string> rgb_png(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return std::nullopt;
  const auto w = static_cast<size_t>(width);
  const std::optional<IndexedPixels> indexed = index_colours(data, width, height, stride);
  if (indexed) {
    std::vector<png_color> colours;
    for (uint32_t c : indexed->palette) {
      colours.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                  static_cast<png_byte>(c)});
    }
    return png_rows(width, height, colours,
                    [&](int y) { return indexed->indices->data() + static_cast<size_t>(y) * w; });
  }
  std::vector<unsigned char> row(w * 3);
  return png_rows(width, height, {}, [&](int y) {
    // RGB24 keeps each pixel as a native-endian 32-bit 0x00RRGGBB.
    const unsigned char* in = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (size_t x = 0; x < w; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, in + x * 4, 4);
      row[x * 3] = static_cast<unsigned char>(pixel >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(pixel);
    }
    return row.data();
  });
}

// a × b / 255, rounded as the compositor rounds it.
unsigned mul_un8(unsigned a, unsigned b) {
  unsigned t = a * b + 0x80;
  return (t + (t >> 8)) >> 8;
}

// Whether every pixel of the logo is the ink colour at some opacity (the
// surface holds premultiplied colour): then the logo is only coverage.
bool logo_in_ink(const LoadedLogo& logo, Rgb ink) {
  cairo_surface_t* image = logo.surface.get();
  if (!image) return true;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (!data) return false;
  auto near = [](unsigned value, unsigned expected) { return value + 1 >= expected && value <= expected + 1; };
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      const unsigned a = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
      if (!near((pixel >> 16) & 0xFF, mul_un8(ink.r, a)) || !near((pixel >> 8) & 0xFF, mul_un8(ink.g, a)) ||
          !near(pixel & 0xFF, mul_un8(ink.b, a)))
        return false;
    }
  }
  return true;
}

// Packs an 8-bit coverage surface as a palette PNG: index i is the ink
// over the background at coverage i/255, blended as the compositor blends
// it. The coverage bytes are the PNG's rows as they are.
std::optional<std::string> coverage_png(cairo_surface_t* surface, Rgb background, Rgb ink) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return std::nullopt;
  auto blend = [](unsigned back, unsigned front, unsigned coverage) {
    return static_cast<png_byte>(std::min(255u, mul_un8(front, coverage) + mul_un8(back, 255 - coverage)));
  };
  std::vector<png_color> colours;
  for (unsigned i = 0; i < 256; ++i) {
    colours.push_back(
        png_color{blend(background.r, ink.r, i), blend(background.g, ink.g, i), blend(background.b, ink.b, i)});
  }
  return png_rows(width, height, colours,
                  [&](int y) { return data + static_cast<size_t>(y) * static_cast<size_t>(stride); });
}

}  // namespace

std::optional<std::string> draw_cover_picture_png(const CoverCanvas& canvas, const CoverValues& values,
                                                  const CoverFontFiles& fonts, const std::filesystem::path& logo_path) {
  constexpr int MAX_SIDE = 20000;
  if (canvas.width <= 0 || canvas.height <= 0 || canvas.width > MAX_SIDE || canvas.height > MAX_SIDE)
    return std::nullopt;
  CoverLayout layout = cover_layout(canvas, values);
  LoadedLogo logo = load_logo(logo_path, layout.logo_width, layout.logo_max_height);
  const Rgb accent = hex_rgb(COVER_ACCENT_HEX);
  const Rgb ink = hex_rgb(COVER_TEXT_HEX);
  // With one ink over one background (text, rules and a logo in the ink's
  // colour), each pixel is known by the ink's coverage alone: one byte per
  // pixel instead of four, written out as they are as a palette PNG.
  const bool coverage_only = logo.placement.choice != LogoChoice::logo || logo_in_ink(logo, ink);
  const cairo_format_t format = coverage_only ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24;
  const int stride = cairo_format_stride_for_width(format, canvas.width);
  if (stride <= 0) return std::nullopt;
  PixelBuffer pixels(PixelBuffer::Use::canvas, static_cast<size_t>(stride) * static_cast<size_t>(canvas.height));
  if (!pixels.data()) return std::nullopt;
  SurfacePtr surface(cairo_image_surface_create_for_data(pixels.data(), format, canvas.width, canvas.height, stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  ContextPtr cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_t* c = cr.get();

  // The canvas is painted whole first (no ink, or the accent colour), so
  // its reused pixels need no clearing before.
  if (coverage_only) {
    if (!pixels.fresh()) {
      cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
      cairo_paint(c);
    }
  } else {
    set_hex_source(c, COVER_ACCENT_HEX);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
  }
  cairo_set_operator(c, CAIRO_OPERATOR_OVER);
  set_hex_source(c, COVER_TEXT_HEX);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(c, options);
  cairo_font_options_destroy(options);

  std::vector<CoverText> texts = layout.texts;
  if (logo.placement.choice == LogoChoice::logo) {
    paint_logo(c, logo, layout.logo_x, layout.logo_y);
  } else if (logo.placement.choice == LogoChoice::wordmark) {
    texts.push_back(layout.wordmark);
  }
  set_hex_source(c, COVER_TEXT_HEX);

  std::shared_ptr<cairo_t> shared(cairo_reference(c), cairo_destroy);
  double title_bottom = 0;
  for (const CoverText& item : texts) {
    if (item.text.empty()) continue;
    cairo_font_face_t* face = face_or_default(fonts[item.weight]);
    FittedText fitted = fit_text_in_box(item.text, item.box, measure_on(shared, face));
    select_font(c, face, fitted.size_px);
    double bottom = draw_cover_lines(c, face, item, fitted);
    if (item.name == "offer_title") title_bottom = bottom;
  }
  cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
  for (const CoverRule& rule : layout.rules) {
    double y1 = rule.follows_offer_title ? std::max<double>(rule.y1, title_bottom + 8) : rule.y1;
    cairo_set_line_width(c, rule.width);
    cairo_move_to(c, rule.x0 + 0.5, rule.y0);
    cairo_line_to(c, rule.x1 + 0.5, y1);
    cairo_stroke(c);
  }
  if (cairo_status(c) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_surface_flush(surface.get());
  return coverage_only ? coverage_png(surface.get(), accent, ink) : rgb_png(surface.get());
}

bool draw_cover_picture(const std::filesystem::path& path, const CoverCanvas& canvas, const CoverValues& values,
                        const CoverFontFiles& fonts, const std::filesystem::path& logo_path) {
  std::optional<std::string> png = draw_cover_picture_png(canvas, values, fonts, logo_path);
  return png && write_file_replacing(path, *png);
}

}  // namespace quor
