#ifndef ZARNIO_SI_UNIT_CONSTANTS_H
#define ZARNIO_SI_UNIT_CONSTANTS_H

// Factors of the named units in SI base units. They are constant
// expressions, fixed when the library is compiled, so nothing depends on the
// order in which static objects are initialised. With base factors of 1.0
// every derived factor is exactly the double nearest to its decimal number.
namespace si::constants {

constexpr double metre = 1.0;
constexpr double kilogram = 1.0;
constexpr double second = 1.0;
constexpr double ampere = 1.0;
constexpr double kelvin = 1.0;
constexpr double mole = 1.0;
constexpr double candela = 1.0;
constexpr double radian = 1.0;
constexpr double steradian = 1.0;

constexpr double hertz = 1.0 / second;
constexpr double newton = kilogram * metre / (second * second);
constexpr double pascal = newton / (metre * metre);
constexpr double joule = newton * metre;
constexpr double watt = joule / second;
constexpr double coulomb = ampere * second;
constexpr double volt = watt / ampere;
constexpr double farad = coulomb / volt;
constexpr double ohm = volt / ampere;
constexpr double siemens = 1.0 / ohm;
constexpr double weber = volt * second;
constexpr double tesla = weber / (metre * metre);
constexpr double henry = weber / ampere;
constexpr double lumen = candela * steradian;
constexpr double lux = lumen / (metre * metre);
constexpr double becquerel = hertz;
constexpr double gray = joule / kilogram;

constexpr double gram = kilogram * 0.001;
constexpr double tonne = kilogram * 1000.0;
// The double nearest to pi/180.
constexpr double degree = radian * 0.017453292519943295;
// The parsec as this system has always stored it, not a more precise value.
constexpr double parsec = metre * 3.0856775807e16;
constexpr double angstrom = metre * 1e-10;
constexpr double fermi = metre * 1e-15;
constexpr double barn = metre * metre * 1e-28;
constexpr double hour = second * 3600.0;
// The elementary charge of the 1986 adjustment, kept for stored files.
constexpr double elementary_charge = coulomb * 1.60217733e-19;
constexpr double electronvolt = elementary_charge * volt;
constexpr double bar = pascal * 100000.0;
constexpr double gauss = tesla * 0.0001;
constexpr double curie = becquerel * 3.7e10;

}  // namespace si::constants

#endif
