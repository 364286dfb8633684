#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace zem_bench {

// The least of an LV2 host that a benchmark needs to run another vendor's plug-in beside ours:
// the binary opened, the plug-in of `uri` instantiated at `rate` with no host features (for
// plug-ins that require none), its ports connected by index, activated and run. The few ABI
// types are declared here so that the benchmarks build without LV2's headers. `error` holds what
// failed, empty when the plug-in is ready.
class CLV2Plugin
{
public:
	CLV2Plugin(const std::string& bundle, const std::string& binary, const char* uri, double rate) : m_bundlePath(bundle + "/")
	{
		const std::string path = bundle + "/" + binary;
		m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (m_library == nullptr)
		{
			error = "cannot open " + path + ": " + dlerror();
			return;
		}
		const auto entry = reinterpret_cast<DescriptorEntry>(dlsym(m_library, "lv2_descriptor"));
		if (entry == nullptr)
		{
			error = path + " has no lv2_descriptor";
			return;
		}
		for (std::uint32_t i = 0; (m_descriptor = entry(i)) != nullptr; ++i)
			if (m_descriptor->uri != nullptr && std::string(m_descriptor->uri) == uri)
				break;
		if (m_descriptor == nullptr)
		{
			error = path + " has no plug-in " + uri;
			return;
		}
		const Feature* const noFeatures[] = {nullptr};
		m_handle = m_descriptor->instantiate(m_descriptor, rate, m_bundlePath.c_str(), noFeatures);
		if (m_handle == nullptr)
			error = std::string("cannot instantiate ") + uri;
	}
	~CLV2Plugin()
	{
		if (m_handle != nullptr)
		{
			if (m_isActive && m_descriptor->deactivate != nullptr)
				m_descriptor->deactivate(m_handle);
			m_descriptor->cleanup(m_handle);
		}
		if (m_library != nullptr)
			dlclose(m_library);
	}
	CLV2Plugin(const CLV2Plugin&) = delete;
	CLV2Plugin& operator=(const CLV2Plugin&) = delete;

	// Audio and control ports alike take 32-bit floats; a port may be connected again between runs.
	void connect(std::uint32_t port, float* data) { m_descriptor->connect_port(m_handle, port, data); }
	void activate()
	{
		if (m_descriptor->activate != nullptr)
			m_descriptor->activate(m_handle);
		m_isActive = true;
	}
	void run(std::uint32_t frames) { m_descriptor->run(m_handle, frames); }

	std::string error;

private:
	// lv2core's ABI: a feature, and the descriptor's fields in their order.
	struct Feature
	{
		const char* uri;
		void* data;
	};
	struct Descriptor
	{
		const char* uri;
		void* (*instantiate)(const Descriptor* descriptor, double rate, const char* bundlePath, const Feature* const* features);
		void (*connect_port)(void* handle, std::uint32_t port, void* data);
		void (*activate)(void* handle);
		void (*run)(void* handle, std::uint32_t frames);
		void (*deactivate)(void* handle);
		void (*cleanup)(void* handle);
		const void* (*extension_data)(const char* uri);
	};
	using DescriptorEntry = const Descriptor* (*)(std::uint32_t index);

	std::string m_bundlePath;
	void* m_library = nullptr;
	const Descriptor* m_descriptor = nullptr;
	void* m_handle = nullptr;
	bool m_isActive = false;
};

} // namespace zem_bench
