// Every Boost.Interprocess header includes this one first. The check of the
// exported headers puts this folder ahead of the system's, so any of them
// that pulled in Boost.Interprocess would stop the build here.
#error "an exported header includes Boost.Interprocess"
