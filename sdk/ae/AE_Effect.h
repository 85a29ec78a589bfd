// The After Effects effect plug-in interface, as far as Quorvex uses it (our own stand-in,
// written from the interface's documented behaviour; names follow the host SDK).
#pragma once
#include <cstddef>
#include <cstdint>

#include "A.h"
#include "SPBasic.h"

// The GCC/Clang visibility attribute keeps a marked symbol exported from the shared library even
// when symbols are hidden by default.
#define DllExport __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------
// Scalars, codes and versions

typedef A_long PF_Err;
// 16.16 fixed point: PF_FIXED_ONE (65536) is 1.0, so 1.5 is 98304.
typedef A_long PF_Fixed;  // 16.16 fixed point
typedef A_u_char PF_Boolean;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;
typedef void** PF_Handle;
typedef struct _PF_LayerAudio* PF_LayerAudio;
typedef struct _PF_SoundWorld* PF_SoundWorldP;
// The struct is never defined, so the pointer can only be passed back to host callbacks.
typedef struct PF_ProgressInfo* PF_ProgPtr;  // the host's opaque effect reference
typedef A_long PF_PixelFormat;
typedef A_long PF_Field;

#define PF_FIXED_ONE 65536

// Pixel-format codes keep their first character in the lowest byte ("ae32" is 0x32336561).
#define PF_PIXEL_FORMAT_FOURCC(a, b, c, d)                                              \
  ((A_long)((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) |                    \
            ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24)))
// Application ids and registration kinds keep their first character in the highest byte.
#define PF_FOURCC_BE(a, b, c, d)                                                        \
  ((A_long)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) |           \
            ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

enum : PF_PixelFormat {
  // Built low byte first, so 'a','r','g','b' gives 0x62677261.
  PF_PixelFormat_ARGB32 = PF_PIXEL_FORMAT_FOURCC('a', 'r', 'g', 'b'),
  PF_PixelFormat_ARGB64 = PF_PIXEL_FORMAT_FOURCC('a', 'e', '1', '6'),
  PF_PixelFormat_ARGB128 = PF_PIXEL_FORMAT_FOURCC('a', 'e', '3', '2'),
  PF_PixelFormat_GPU_BGRA128 = 0x41444340,
  PF_PixelFormat_INVALID = PF_PIXEL_FORMAT_FOURCC('b', 'a', 'd', 'f'),
};

// Built with PF_FOURCC_BE, so the first character lands in the top byte, the opposite of the
// pixel-format codes.
#define PF_APPL_ID_AE PF_FOURCC_BE('F', 'X', 'T', 'C')
#define PF_APPL_ID_PREMIERE PF_FOURCC_BE('P', 'r', 'M', 'r')
#define PF_KIND_EFFECT PF_FOURCC_BE('e', 'F', 'K', 'T')

// Stage numbers 0 to 3 fit the two PF_VERS_STAGE_BITS.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA, PF_Stage_BETA, PF_Stage_RELEASE };
#define PF_VERS_BUILD_BITS 0x1ffL
#define PF_VERS_BUILD_SHIFT 0
#define PF_VERS_STAGE_BITS 0x3L
#define PF_VERS_STAGE_SHIFT 9
#define PF_VERS_BUGFIX_BITS 0xfL
#define PF_VERS_BUGFIX_SHIFT 11
#define PF_VERS_SUBVERS_BITS 0xfL
#define PF_VERS_SUBVERS_SHIFT 15
#define PF_VERS_VERS_BITS 0x7L
#define PF_VERS_VERS_SHIFT 19
#define PF_VERS_VERS_HIGH_BITS 0xfL
#define PF_VERS_VERS_HIGH_SHIFT 26
// Packs build into bits 0–8, stage into 9–10, bugfix into 11–14, subversion into 15–18, the low
// three version bits into 19–21 and the higher version bits into 26–29. PF_VERSION(1, 2, 0,
// PF_Stage_DEVELOP, 1) is 0x80000 | 0x10000 | 1 = 0x90001. Out-of-range fields are masked, so a
// stage of 4 becomes 0.
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                         \
  (A_u_long)((((A_u_long)(vers) >> 3 & PF_VERS_VERS_HIGH_BITS) << PF_VERS_VERS_HIGH_SHIFT) |    \
             (((A_u_long)(vers)&PF_VERS_VERS_BITS) << PF_VERS_VERS_SHIFT) |                    \
             (((A_u_long)(subvers)&PF_VERS_SUBVERS_BITS) << PF_VERS_SUBVERS_SHIFT) |           \
             (((A_u_long)(bugvers)&PF_VERS_BUGFIX_BITS) << PF_VERS_BUGFIX_SHIFT) |             \
             (((A_u_long)(stage)&PF_VERS_STAGE_BITS) << PF_VERS_STAGE_SHIFT) |                 \
             (((A_u_long)(build)&PF_VERS_BUILD_BITS) << PF_VERS_BUILD_SHIFT))

// AEFX_AcquireSuite and AEGP_SuiteHandler report a missing suite with PF_Err_BAD_CALLBACK_PARAM.
enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

typedef A_long PF_Cmd;
// Numbered from 0 in declaration order, and these numbers are what the host sends; the unused and
// reserved entries keep later commands at their numbers, so inserting or reordering entries would
// shift every command after it.
enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP,
  PF_Cmd_UNUSED_0,
  PF_Cmd_GLOBAL_SETDOWN,
  PF_Cmd_PARAMS_SETUP,
  PF_Cmd_SEQUENCE_SETUP,
  PF_Cmd_SEQUENCE_RESETUP,
  PF_Cmd_SEQUENCE_FLATTEN,
  PF_Cmd_SEQUENCE_SETDOWN,
  PF_Cmd_DO_DIALOG,
  PF_Cmd_FRAME_SETUP,
  PF_Cmd_RENDER,
  PF_Cmd_FRAME_SETDOWN,
  PF_Cmd_USER_CHANGED_PARAM,
  PF_Cmd_UPDATE_PARAMS_UI,
  PF_Cmd_EVENT,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES,
  PF_Cmd_COMPLETELY_GENERAL,
  PF_Cmd_QUERY_DYNAMIC_FLAGS,
  PF_Cmd_AUDIO_RENDER,
  PF_Cmd_AUDIO_SETUP,
  PF_Cmd_AUDIO_SETDOWN,
  PF_Cmd_ARBITRARY_CALLBACK,
  PF_Cmd_SMART_PRE_RENDER,
  PF_Cmd_SMART_RENDER,
  PF_Cmd_RESERVED1,
  PF_Cmd_RESERVED2,
  PF_Cmd_RESERVED3,
  PF_Cmd_GET_FLATTENED_SEQUENCE_DATA,
  PF_Cmd_TRANSLATE_PARAMS_TO_PREFS,
  PF_Cmd_RESERVED4,
  PF_Cmd_SMART_RENDER_GPU,
  PF_Cmd_GPU_DEVICE_SETUP,
  PF_Cmd_GPU_DEVICE_SETDOWN,
  // Equals the number of commands above it.
  PF_Cmd_NUM_CMDS
};

typedef A_long PF_OutFlags;
// Single bits to be combined with | in PF_OutData::out_flags; AEFX_AcquireSuite sets
// PF_OutFlag_DISPLAY_ERROR_MESSAGE this way.
enum : PF_OutFlags {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_NON_PARAM_VARY = 1L << 2,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
  PF_OutFlag_PIX_INDEPENDENT = 1L << 10,
  PF_OutFlag_CUSTOM_UI = 1L << 15,
  PF_OutFlag_REFRESH_UI = 1L << 17,
  PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25,
};
typedef A_long PF_OutFlags2;
// Bits for PF_OutData::out_flags2, combined the same way.
enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1L << 3,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1L << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1L << 12,
  PF_OutFlag2_CUSTOM_UI_ASYNC_MANAGER = 1L << 24,
  PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 = 1L << 25,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1L << 27,
};

// ---------------------------------------------------------------------------------------------
// Geometry and pixels

struct PF_LRect {
  A_long left, top, right, bottom;
};
typedef PF_LRect PF_Rect;
struct PF_Point {
  A_long h, v;
};
struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

// Alpha comes first in memory, and each channel spans 0–255; PF_Pixel16 and PF_PixelFloat keep the
// same channel order.
struct PF_Pixel {
  A_u_char alpha, red, green, blue;
};
typedef PF_Pixel PF_Pixel8;
struct PF_Pixel16 {
  A_u_short alpha, red, green, blue;
};
struct PF_PixelFloat {
  PF_FpShort alpha, red, green, blue;
};
typedef PF_Pixel* PF_PixelPtr;

typedef A_long PF_WorldFlags;
enum : PF_WorldFlags { PF_WorldFlag_DEEP = 1L << 0, PF_WorldFlag_WRITEABLE = 1L << 1 };

// A layer / world: pixels with a row pitch that may exceed width × pixel size.
struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  PF_WorldFlags world_flags;
  PF_PixelPtr data;
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  void* platform_ref;
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;  // layer parameters: the default layer
};
typedef PF_LayerDef PF_EffectWorld;

// ---------------------------------------------------------------------------------------------
// Parameters

typedef A_long PF_ParamType;
// Sequential from 0 with LAYER first; the host reads these numbers, so the order is fixed.
enum : PF_ParamType {
  PF_Param_RESERVED = -1,
  PF_Param_LAYER = 0,
  PF_Param_SLIDER,
  PF_Param_FIX_SLIDER,
  PF_Param_ANGLE,
  PF_Param_CHECKBOX,
  PF_Param_COLOR,
  PF_Param_POINT,
  PF_Param_POPUP,
  PF_Param_CUSTOM,
  PF_Param_NO_DATA,
  PF_Param_FLOAT_SLIDER,
  PF_Param_ARBITRARY_DATA,
  PF_Param_PATH,
  PF_Param_GROUP_START,
  PF_Param_GROUP_END,
  PF_Param_BUTTON,
};

typedef A_long PF_ParamFlags;
// Single bits to be combined with | in PF_ParamDef::flags.
enum : PF_ParamFlags {
  PF_ParamFlag_RESERVED1 = 1L << 0,
  PF_ParamFlag_CANNOT_TIME_VARY = 1L << 1,
  PF_ParamFlag_CANNOT_INTERP = 1L << 2,
  PF_ParamFlag_COLLAPSE_TWIRLY = 1L << 5,
  PF_ParamFlag_SUPERVISE = 1L << 6,
};
typedef A_long PF_ParamUIFlags;
enum : PF_ParamUIFlags {
  PF_PUI_NONE = 0,
  PF_PUI_TOPIC = 1L << 0,
  PF_PUI_CONTROL = 1L << 1,
  PF_PUI_DONT_ERASE_CONTROL = 1L << 7,
  PF_PUI_INVISIBLE = 1L << 9,
};
typedef A_long PF_ChangeFlags;
enum : PF_ChangeFlags { PF_ChangeFlag_NONE = 0, PF_ChangeFlag_CHANGED_VALUE = 1 };
typedef A_short PF_ValueDisplayFlags;
enum : PF_ValueDisplayFlags { PF_ValueDisplayFlag_NONE = 0, PF_ValueDisplayFlag_PERCENT = 1 };
enum { PF_Precision_INTEGER = 0, PF_Precision_TENTHS, PF_Precision_HUNDREDTHS };

// value_str and value_desc are fixed 32-byte buffers, which hold at most 31 characters plus the
// NUL.
struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_ParamValue valid_min, valid_max, slider_min, slider_max, dephault;
};
struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[32];
  PF_FpShort valid_min, valid_max, slider_min, slider_max, dephault;
  A_short precision;
  A_short display_flags;
  A_long fs_flags;
  PF_FpShort curve_tolerance;
  PF_Boolean useExponent;
  PF_FpShort exponent;
};
// Values are 16.16 fixed point, so PF_FIXED_ONE is 1.0.
struct PF_AngleDef {
  PF_Fixed value;
  PF_Fixed dephault;
  PF_Fixed valid_min, valid_max;
};
struct PF_CheckBoxDef {
  PF_ParamValue value;
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  const A_char* nameptr;
};
struct PF_PopupDef {
  PF_ParamValue value;
  A_short num_choices;
  A_short dephault;
  const A_char* namesptr;
};
struct PF_ButtonDef {
  PF_ParamValue value;
  const A_char* namesptr;
};

// Only the member that matches the enclosing PF_ParamDef's param_type holds meaningful data.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FloatSliderDef fs_d;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_PopupDef pd;
  PF_ButtonDef button_d;
};

// uu is a union, so id and change_flags share storage and only one of them is meaningful at a
// time.
struct PF_ParamDef {
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  // 32 bytes, so a name holds at most 31 characters plus the NUL.
  A_char name[32];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

// ---------------------------------------------------------------------------------------------
// Custom UI registration and events

typedef A_long PF_CustomEventFlags;
// Bits combined in PF_CustomUIInfo::events.
enum : PF_CustomEventFlags {
  PF_CustomEFlag_NONE = 0,
  PF_CustomEFlag_COMP = 1L << 0,
  PF_CustomEFlag_LAYER = 1L << 1,
  PF_CustomEFlag_EFFECT = 1L << 2,
};
// The shape passed to PF_InteractCallbacks::register_ui.
struct PF_CustomUIInfo {
  A_long reserved;
  PF_CustomEventFlags events;
  A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
  A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
  A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
};

typedef A_long PF_WindowType;
enum : PF_WindowType { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER, PF_Window_EFFECT };
typedef A_long PF_EventType;
// Numbered from 0 in order; PF_EventExtra::e_type carries one of these values.
enum : PF_EventType {
  PF_Event_NEW_CONTEXT = 0,
  PF_Event_ACTIVATE,
  PF_Event_DO_CLICK,
  PF_Event_DRAG,
  PF_Event_DRAW,
  PF_Event_DEACTIVATE,
  PF_Event_CLOSE_CONTEXT,
  PF_Event_IDLE,
  PF_Event_ADJUST_CURSOR,
  PF_Event_KEYDOWN,
  PF_Event_MOUSE_EXITED,
};
typedef A_long PF_EffectArea;
enum : PF_EffectArea { PF_EA_NONE = 0, PF_EA_TITLE = 1, PF_EA_CONTROL = 2 };
typedef A_long PF_EventOutFlags;
enum : PF_EventOutFlags { PF_EO_NONE = 0, PF_EO_HANDLED_EVENT = 1L << 0 };
typedef A_long PF_EventInFlags;

struct PF_Context {
  A_u_long magic;
  // Holds one of the PF_Window values.
  PF_WindowType w_type;
  A_long reserved_flt;
  A_long plugin_state[4];
  void* reserved_drawref;
  void* reserved_paneP;
};
typedef PF_Context* PF_ContextH;  // the host's context reference for one window

struct PF_EffectWindowInfo {
  PF_ParamIndex index;
  PF_EffectArea area;
  PF_Rect current_frame;
  PF_Rect param_title_frame;
  A_long horiz_offset;
};
struct PF_DrawEventInfo {
  PF_Rect update_rect;
  A_long depth;
};
union PF_EventUnion {
  PF_DrawEventInfo draw;
};
// e_type decides which member of u is meaningful, and only the draw member is declared;
// evt_out_flags is where PF_EO_HANDLED_EVENT can be set.
struct PF_EventExtra {
  PF_ContextH contextH;
  PF_EventType e_type;
  PF_EventUnion u;
  PF_EffectWindowInfo effect_win;
  void* cbs;
  PF_EventInFlags evt_in_flags;
  PF_EventOutFlags evt_out_flags;
};

struct PF_UserChangedParamExtra {
  PF_ParamIndex param_index;
};

// ---------------------------------------------------------------------------------------------
// Host callbacks handed in with every command

struct PF_ANSICallbacks {
  int (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dest, const A_char* src);
};

struct PF_UtilCallbacks {
  PF_ANSICallbacks ansi;
};

// Each callback takes the effect_ref from PF_InData as its first argument.
struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  // The pair to checkout_param, taking the same PF_ParamDef.
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
};

struct PF_SpecVersion {
  A_short major;
  A_short minor;
};

struct PF_InData {
  // The host callbacks sit first in the struct, and the order of every field is the layout the
  // host fills.
  PF_InteractCallbacks inter;
  PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  A_long quality;
  PF_SpecVersion version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  A_long in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  void* src_snd;
  // The basic suite through which AEFX_AcquireSuite and AEFX_ReleaseSuite reach every other suite;
  // when it is null, both return PF_Err_BAD_CALLBACK_PARAM.
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
};

struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  // 256 bytes; AEFX_AcquireSuite copies at most 255 characters into it and terminates it.
  A_char return_msg[256];
  A_long start_sampL;
  A_long dur_sampL;
  void* dest_snd;
  PF_OutFlags2 out_flags2;
};

// ---------------------------------------------------------------------------------------------
// Smart rendering (pre-render / render) and GPU device set-up

struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  A_long channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  A_char unused[3];
  A_long reserved[4];
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  A_long solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};

typedef A_long PF_RenderOutputFlags;
enum : PF_RenderOutputFlags {
  PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1,
  PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 0x2,
};

typedef A_long PF_GPU_Framework;
enum : PF_GPU_Framework {
  PF_GPU_Framework_NONE = 0,
  PF_GPU_Framework_OPENCL = 1,
  PF_GPU_Framework_METAL = 2,
  PF_GPU_Framework_CUDA = 3,
};

// Receives the pointer stored in PF_PreRenderOutput::pre_render_data.
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  PF_RenderOutputFlags flags;
  // An untyped pointer paired with delete_pre_render_data_func, which is the function that
  // receives this pointer.
  void* pre_render_data;
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};
struct PF_PreRenderCallbacks {
  // checkout_idL names the checkout that the smart-render callbacks later fetch and return by the
  // same id.
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* checkout_result);
};
struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
  void* pre_render_data;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_SmartRenderCallbacks {
  // Keyed by the checkout id used in PF_PreRenderCallbacks::checkout_layer, and paired with
  // checkin_layer_pixels.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                  PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};
struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};

struct PF_GPUDeviceSetupInput {
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_GPUDeviceSetupOutput {
  // Given as gpu_data again in PF_GPUDeviceSetdownInput.
  void* gpu_data;
};
struct PF_GPUDeviceSetupExtra {
  PF_GPUDeviceSetupInput* input;
  PF_GPUDeviceSetupOutput* output;
};
struct PF_GPUDeviceSetdownInput {
  void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};
struct PF_GPUDeviceSetdownExtra {
  PF_GPUDeviceSetdownInput* input;
};

// ---------------------------------------------------------------------------------------------
// Entry points and registration

typedef void* PF_PluginDataPtr;
// Its arguments list the same registration facts the resource carries: name, match name, category,
// entry point name, kind, interface version and reserved info.
typedef PF_Err (*PF_PluginDataCB)(PF_PluginDataPtr inPtr, const A_u_char* inNameZ,
                                  const A_u_char* inMatchNameZ, const A_u_char* inCategoryZ,
                                  const A_u_char* inEntryPointFuncNameZ, A_long inkind,
                                  A_long inApiVersionMajor, A_long inApiVersionMinor,
                                  A_long inReservedInfo);

// A single entry point dispatched by cmd; extra is untyped, and structs such as PF_PreRenderExtra,
// PF_SmartRenderExtra and PF_EventExtra above are the shapes it takes for the commands that pass
// one.
typedef PF_Err (*PF_EffectMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                    PF_ParamDef* params[], PF_LayerDef* output, void* extra);
// Is handed the PF_PluginDataCB through which the plug-in reports its registration data.
typedef PF_Err (*PF_PluginDataEntryFunc)(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                         SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                         const char* inHostVersion);
