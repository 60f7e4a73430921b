// korpy.Korvel, korpy.Measurement and korpy.Configuration: the host
// application's objects.
#include "_korpy/binding/methods.h"
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};

}  // namespace

WrappedType configuration_type("korpy.Configuration", "Configuration", "Remote::Configuration",
                               "Remote::Configuration", "Remote::Configuration::Shared",
                               {"boost::shared_ptr< Remote::Configuration > *", release_shared<Remote::Configuration>},
                               nullptr, no_methods);

WrappedType measurement_type("korpy.Measurement", "Measurement", "Remote::Measurement", "Remote::Measurement",
                             "Remote::Measurement::Shared",
                             {"boost::shared_ptr< Remote::Measurement > *", release_shared<Remote::Measurement>},
                             nullptr, no_methods);

WrappedType korvel_type("korpy.Korvel", "Korvel", "Remote::Korvel", "Remote::Korvel", "Remote::Korvel::Shared",
                        {"boost::shared_ptr< Remote::Korvel > *", release_shared<Remote::Korvel>}, nullptr,
                        no_methods);

}  // namespace KorPy
