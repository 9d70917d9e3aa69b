// CLAP binary interface, the part of it this project uses: the module entry,
// the plug-in factory, the plug-in and host records, processing with its audio
// buffers and events, and the extensions for parameters, audio ports and their
// configurations, latency, state, GUI, timers, file descriptors, thread
// checks and preset loading, and the preset discovery factory. Our own
// declarations, laid out as hosts and plug-ins exchange them
// (plain C layouts, natural alignment, the platform's C calling convention).
// Nothing else lives here.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C"
{

    // Interface version; a module and a host can talk when both have major 1.
    struct clap_version
    {
        uint32_t major;
        uint32_t minor;
        uint32_t revision;
    };
    typedef clap_version clap_version_t; // for fields named after their type
    constexpr clap_version clapVersion = {1, 2, 2};
    inline bool clapVersionIsCompatible(const clap_version& v)
    {
        return v.major >= 1;
    }

    typedef uint32_t clap_id;
    constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

    // Sizes of the fixed string fields.
    constexpr size_t CLAP_NAME_SIZE = 256;
    constexpr size_t CLAP_PATH_SIZE = 1024;

    struct clap_host;
    struct clap_plugin;
    struct clap_process;

    // ---- Module entry and factory

    struct clap_plugin_entry
    {
        clap_version_t clap_version;
        bool (*init)(const char* plugin_path);
        void (*deinit)();
        const void* (*get_factory)(const char* factory_id);
    };

    struct clap_plugin_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // null-terminated list
    };

    constexpr const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

    struct clap_plugin_factory
    {
        uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
        const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                               uint32_t index);
        const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                            const char* plugin_id);
    };

    constexpr const char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
    constexpr const char CLAP_PLUGIN_FEATURE_DISTORTION[] = "distortion";
    constexpr const char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
    constexpr const char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

    // ---- Plug-in and host

    typedef int32_t clap_process_status;
    enum : int32_t
    {
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };

    struct clap_plugin
    {
        const clap_plugin_descriptor* desc;
        void* plugin_data;
        bool (*init)(const clap_plugin* plugin);
        void (*destroy)(const clap_plugin* plugin);
        bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                         uint32_t max_frames_count);
        void (*deactivate)(const clap_plugin* plugin);
        bool (*start_processing)(const clap_plugin* plugin);
        void (*stop_processing)(const clap_plugin* plugin);
        void (*reset)(const clap_plugin* plugin);
        clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
        const void* (*get_extension)(const clap_plugin* plugin, const char* id);
        void (*on_main_thread)(const clap_plugin* plugin);
    };

    struct clap_host
    {
        clap_version_t clap_version;
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        const void* (*get_extension)(const clap_host* host, const char* extension_id);
        void (*request_restart)(const clap_host* host);
        void (*request_process)(const clap_host* host);
        void (*request_callback)(const clap_host* host);
    };

    // ---- Events

    constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    struct clap_event_header
    {
        uint32_t size; // of the whole event, header included
        uint32_t time; // frame offset in the block
        uint16_t space_id;
        uint16_t type;
        uint32_t flags;
    };

    enum : uint32_t
    {
        CLAP_EVENT_IS_LIVE = 1 << 0,
        CLAP_EVENT_DONT_RECORD = 1 << 1,
    };

    enum : uint16_t
    {
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };

    struct clap_event_param_value
    {
        clap_event_header header;
        clap_id param_id;
        void* cookie;
        int32_t note_id; // -1: any
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double value;
    };

    struct clap_event_param_gesture
    {
        clap_event_header header;
        clap_id param_id;
    };

    struct clap_input_events
    {
        void* ctx;
        uint32_t (*size)(const clap_input_events* list);
        const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
    };

    struct clap_output_events
    {
        void* ctx;
        bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
    };

    // ---- Processing

    struct clap_audio_buffer
    {
        float** data32;
        double** data64;
        uint32_t channel_count;
        uint32_t latency;
        uint64_t constant_mask;
    };

    struct clap_event_transport; // not read here

    struct clap_process
    {
        int64_t steady_time; // -1: not available
        uint32_t frames_count;
        const clap_event_transport* transport;
        const clap_audio_buffer* audio_inputs;
        clap_audio_buffer* audio_outputs;
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const clap_input_events* in_events;
        const clap_output_events* out_events;
    };

    // ---- Streams (state)

    struct clap_istream
    {
        void* ctx;
        // Bytes read; 0 at the end, -1 on error.
        int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
    };

    struct clap_ostream
    {
        void* ctx;
        // Bytes written; -1 on error.
        int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
    };

    // ---- Extension: parameters

    constexpr const char CLAP_EXT_PARAMS[] = "clap.params";

    enum : uint32_t
    {
        CLAP_PARAM_IS_STEPPED = 1 << 0,
        CLAP_PARAM_IS_PERIODIC = 1 << 1,
        CLAP_PARAM_IS_HIDDEN = 1 << 2,
        CLAP_PARAM_IS_READONLY = 1 << 3,
        CLAP_PARAM_IS_BYPASS = 1 << 4,
        CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
        CLAP_PARAM_IS_MODULATABLE = 1 << 10,
        CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
        CLAP_PARAM_IS_ENUM = 1 << 16,
    };

    struct clap_param_info
    {
        clap_id id;
        uint32_t flags;
        void* cookie;
        char name[CLAP_NAME_SIZE];
        char module[CLAP_PATH_SIZE];
        double min_value;
        double max_value;
        double default_value;
    };

    struct clap_plugin_params
    {
        uint32_t (*count)(const clap_plugin* plugin);
        bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
        bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
        bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                              uint32_t out_buffer_capacity);
        bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                              double* out_value);
        void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
    };

    enum : uint32_t
    {
        CLAP_PARAM_RESCAN_VALUES = 1 << 0,
        CLAP_PARAM_RESCAN_TEXT = 1 << 1,
        CLAP_PARAM_RESCAN_INFO = 1 << 2,
        CLAP_PARAM_RESCAN_ALL = 1 << 3,
    };

    struct clap_host_params
    {
        void (*rescan)(const clap_host* host, uint32_t flags);
        void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
        void (*request_flush)(const clap_host* host);
    };

    // ---- Extension: audio ports

    constexpr const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
    constexpr const char CLAP_PORT_MONO[] = "mono";
    constexpr const char CLAP_PORT_STEREO[] = "stereo";

    enum : uint32_t
    {
        CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
        CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
        CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
        CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
    };

    struct clap_audio_port_info
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t flags;
        uint32_t channel_count;
        const char* port_type;
        clap_id in_place_pair;
    };

    struct clap_plugin_audio_ports
    {
        uint32_t (*count)(const clap_plugin* plugin, bool is_input);
        bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
    };

    enum : uint32_t
    {
        CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
        CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
        CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
        CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
        CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
        CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
    };

    struct clap_host_audio_ports
    {
        bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
        void (*rescan)(const clap_host* host, uint32_t flags);
    };

    // ---- Extension: audio port configurations

    constexpr const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

    struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count;
        uint32_t output_port_count;
        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };

    struct clap_plugin_audio_ports_config
    {
        uint32_t (*count)(const clap_plugin* plugin);
        bool (*get)(const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
        bool (*select)(const clap_plugin* plugin, clap_id config_id);
    };

    // ---- Extension: latency

    constexpr const char CLAP_EXT_LATENCY[] = "clap.latency";

    struct clap_plugin_latency
    {
        uint32_t (*get)(const clap_plugin* plugin);
    };

    struct clap_host_latency
    {
        void (*changed)(const clap_host* host);
    };

    // ---- Extension: state

    constexpr const char CLAP_EXT_STATE[] = "clap.state";

    struct clap_plugin_state
    {
        bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
        bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
    };

    struct clap_host_state
    {
        void (*mark_dirty)(const clap_host* host);
    };

    // ---- Extension: GUI

    constexpr const char CLAP_EXT_GUI[] = "clap.gui";
    constexpr const char CLAP_WINDOW_API_WIN32[] = "win32";
    constexpr const char CLAP_WINDOW_API_X11[] = "x11";

    struct clap_window
    {
        const char* api;
        union
        {
            void* cocoa;
            unsigned long x11; // an X11 Window
            void* win32;       // an HWND
            void* ptr;
        };
    };

    struct clap_gui_resize_hints
    {
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        uint32_t aspect_ratio_width;
        uint32_t aspect_ratio_height;
    };

    struct clap_plugin_gui
    {
        bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
        bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
        void (*destroy)(const clap_plugin* plugin);
        bool (*set_scale)(const clap_plugin* plugin, double scale);
        bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
        bool (*can_resize)(const clap_plugin* plugin);
        bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
        bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
        bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
        bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
        bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
        void (*suggest_title)(const clap_plugin* plugin, const char* title);
        bool (*show)(const clap_plugin* plugin);
        bool (*hide)(const clap_plugin* plugin);
    };

    struct clap_host_gui
    {
        void (*resize_hints_changed)(const clap_host* host);
        bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
        bool (*request_show)(const clap_host* host);
        bool (*request_hide)(const clap_host* host);
        void (*closed)(const clap_host* host, bool was_destroyed);
    };

    // ---- Extension: timers

    constexpr const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

    struct clap_plugin_timer_support
    {
        void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
    };

    struct clap_host_timer_support
    {
        bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
    };

    // ---- Extension: file descriptors in the host's event loop

    constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    enum : uint32_t
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };

    struct clap_plugin_posix_fd_support
    {
        void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
    };

    struct clap_host_posix_fd_support
    {
        bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
        bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
        bool (*unregister_fd)(const clap_host* host, int fd);
    };

    // ---- Extension: thread checks

    constexpr const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

    struct clap_host_thread_check
    {
        bool (*is_main_thread)(const clap_host* host);
        bool (*is_audio_thread)(const clap_host* host);
    };

    // ---- Extension: render mode

    constexpr const char CLAP_EXT_RENDER[] = "clap.render";

    enum : int32_t
    {
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };

    struct clap_plugin_render
    {
        bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
        bool (*set)(const clap_plugin* plugin, int32_t mode);
    };

    // ---- Preset discovery factory and the preset-load extension

    constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
    // The same factory under the name of its last draft, which older hosts ask for.
    constexpr const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";

    enum : uint32_t
    {
        CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // presets inside the module; location is null
    };

    enum : uint32_t
    {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
        CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
        CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
    };

    typedef uint64_t clap_timestamp;

    struct clap_universal_plugin_id
    {
        const char* abi; // "clap", "vst3", ...
        const char* id;
    };

    struct clap_preset_discovery_metadata_receiver
    {
        void* receiver_data;
        void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                         const char* error_message);
        // False: no more calls into the receiver.
        bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                             const char* load_key);
        void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                              const clap_universal_plugin_id* plugin_id);
        void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver,
                                 const char* soundpack_id);
        void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
        void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
        void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver,
                                const char* description);
        void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver,
                               clap_timestamp creation_time, clap_timestamp modification_time);
        void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
        void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                               const char* value);
    };

    struct clap_preset_discovery_filetype
    {
        const char* name;
        const char* description;
        const char* file_extension;
    };

    struct clap_preset_discovery_location
    {
        uint32_t flags;
        const char* name;
        uint32_t kind;
        const char* location;
    };

    struct clap_preset_discovery_soundpack
    {
        uint32_t flags;
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        clap_timestamp release_timestamp;
    };

    struct clap_preset_discovery_provider_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
    };

    struct clap_preset_discovery_provider
    {
        const clap_preset_discovery_provider_descriptor* desc;
        void* provider_data;
        bool (*init)(const clap_preset_discovery_provider* provider);
        void (*destroy)(const clap_preset_discovery_provider* provider);
        bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                             const char* location, const clap_preset_discovery_metadata_receiver* receiver);
        const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
    };

    struct clap_preset_discovery_indexer
    {
        clap_version_t clap_version;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        void* indexer_data;
        bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                                 const clap_preset_discovery_filetype* filetype);
        bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                                 const clap_preset_discovery_location* location);
        bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                                  const clap_preset_discovery_soundpack* soundpack);
        const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
    };

    struct clap_preset_discovery_factory
    {
        uint32_t (*count)(const clap_preset_discovery_factory* factory);
        const clap_preset_discovery_provider_descriptor* (*get_descriptor)(
            const clap_preset_discovery_factory* factory, uint32_t index);
        // The provider is freed by its destroy.
        const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                        const clap_preset_discovery_indexer* indexer,
                                                        const char* provider_id);
    };

    constexpr const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
    constexpr const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

    struct clap_plugin_preset_load
    {
        bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                              const char* load_key);
    };

    struct clap_host_preset_load
    {
        void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location,
                         const char* load_key, int32_t os_error, const char* msg);
        void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location,
                       const char* load_key);
    };

} // extern "C"
