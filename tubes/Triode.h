#pragma once

// Static triode law: Koren's plate-current equation with a grid offset,
//
//   s  = kp * (1/mu + (vgk + vct) / sqrt(kvb + vpk^2))
//   E1 = vpk / kp * ln(1 + exp(s))
//   Ip = 2 * E1^ex / kg1   (E1 >= 0),   0 otherwise
//
// A default-constructed Triode has all constants at zero and is never used
// for computation; the six ECC83-family models below fill them.
class Triode
{
  public:
    Triode() noexcept = default;
    Triode(const Triode&) = default;
    Triode& operator=(const Triode&) = default;

    // vgk, vpk in volts; returns amperes. Only called while tables are built.
    double plateCurrent(double vgk, double vpk) const noexcept;

    double mu = 0.0;           // amplification factor
    double rp = 0.0;           // plate resistance, ohm
    double cgk = 0.0;          // grid-cathode capacitance, F
    double cgp = 0.0;          // grid-plate capacitance, F
    double ex = 0.0;           // exponent of the plate-current law
    double kg1 = 0.0;          // plate-current scale
    double kp = 0.0;           // plate-current shape constant
    double kvb = 0.0;          // knee constant, V^2
    double vct = 0.0;          // grid offset, V
    double gridRangeTop = 0.0; // top of the tabulated grid-cathode range, V

  protected:
    // The six models below name their constants.
    struct Constants
    {
        double mu, rp, cgk, cgp, ex, kg1, kp, kvb, vct, gridRangeTop;
    };
    explicit Triode(const Constants& c) noexcept
        : mu(c.mu), rp(c.rp), cgk(c.cgk), cgp(c.cgp), ex(c.ex), kg1(c.kg1), kp(c.kp), kvb(c.kvb), vct(c.vct),
          gridRangeTop(c.gridRangeTop)
    {
    }
};

// The tops of 15 V keep exp(s) below its overflow at vpk = 0: at 20 V the
// largest exponent of ECC83 would be about 882 and of STECC83 about 715.
class ECC83 : public Triode
{
  public:
    ECC83() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 94.08;
        c.rp = 62500;
        c.cgk = 2.3e-12;
        c.cgp = 2.4e-12;
        c.ex = 1.4;
        c.kg1 = 1770;
        c.kp = 630;
        c.kvb = 216;
        c.vct = 0.424;
        c.gridRangeTop = 15;
        return c;
    }
};

class EHECC83 : public Triode
{
  public:
    EHECC83() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 100.128;
        c.rp = 54100;
        c.cgk = 2.3e-12;
        c.cgp = 2.3e-12;
        c.ex = 1.456;
        c.kg1 = 1620;
        c.kp = 714;
        c.kvb = 816;
        c.vct = 0.44;
        c.gridRangeTop = 20;
        return c;
    }
};

class TSECC83 : public Triode
{
  public:
    TSECC83() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 101.472;
        c.rp = 71250;
        c.cgk = 2.3e-12;
        c.cgp = 2.4e-12;
        c.ex = 1.638;
        c.kg1 = 2220;
        c.kp = 690;
        c.kvb = 1608;
        c.vct = 0.696;
        c.gridRangeTop = 20;
        return c;
    }
};

// Grid-cathode and grid-plate capacitances are swapped with respect to ECC83.
class JJECC83 : public Triode
{
  public:
    JJECC83() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 106.848;
        c.rp = 62500;
        c.cgk = 2.4e-12;
        c.cgp = 2.3e-12;
        c.ex = 1.372;
        c.kg1 = 1515;
        c.kp = 600;
        c.kvb = 1344;
        c.vct = 0.532;
        c.gridRangeTop = 20;
        return c;
    }
};

class JJECC803 : public Triode
{
  public:
    JJECC803() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 108.864;
        c.rp = 62500;
        c.cgk = 2.3e-12;
        c.cgp = 2.3e-12;
        c.ex = 1.365;
        c.kg1 = 1365;
        c.kp = 588;
        c.kvb = 4560;
        c.vct = 0.46;
        c.gridRangeTop = 20;
        return c;
    }
};

class STECC83 : public Triode
{
  public:
    STECC83() noexcept : Triode(constants()) {}

  private:
    static constexpr Constants constants() noexcept
    {
        Constants c{};
        c.mu = 106.0;
        c.rp = 62500;
        c.cgk = 2.3e-12;
        c.cgp = 2.3e-12;
        c.ex = 1.46;
        c.kg1 = 1572;
        c.kp = 464;
        c.kvb = 179;
        c.vct = 0.49;
        c.gridRangeTop = 15;
        return c;
    }
};
