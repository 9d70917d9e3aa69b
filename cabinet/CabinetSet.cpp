#include "cabinet/CabinetSet.h"

#include "cabinet/CabinetModels.h"
#include "cabinet/CabinetResponse.h"

namespace
{

constexpr double highestRate = 384000.0;

std::shared_ptr<const ConvolutionKernel> makeKernel(const std::vector<double>& ir, int block)
{
    const int length = static_cast<int>(ir.size());
    return std::make_shared<const ConvolutionKernel>(ir.data(), length,
                                                     block != 0 ? block : ConvolutionKernel::blockFor(length));
}

} // namespace

CabinetSet::CabinetSet(double rate, std::shared_ptr<const UserImpulse> user)
    : sampleRate(rate), block(user ? ConvolutionKernel::largestBlock : 0), userImpulse(std::move(user))
{
    for (int i = 0; i < CabinetModels::count; ++i)
        add(CabinetResponse::impulseResponse(CabinetModels::models[i], rate), {});
    if (userImpulse)
    {
        std::vector<double> left, right;
        UserImpulses::prepare(*userImpulse, rate, left, right);
        add(left, right);
    }
}

void CabinetSet::add(const std::vector<double>& left, const std::vector<double>& right)
{
    Entry e;
    e.side[0] = makeKernel(left, block);
    e.side[1] = right.empty() ? e.side[0] : makeKernel(right, block);
    entries.push_back(e);
}

const ConvolutionKernel* CabinetSet::kernel(int cabinet, int side) const noexcept
{
    if (cabinet < 1 || cabinet > count() || side < 0 || side > 1)
        return nullptr;
    return entries[cabinet - 1].side[side].get();
}

int CabinetSet::partitions() const noexcept
{
    int most = 0;
    for (const Entry& e : entries)
        for (const auto& k : e.side)
            most = k->partitions() > most ? k->partitions() : most;
    return most;
}

void CabinetSet::makeRoom()
{
    for (auto& r : room)
        r.reset(new Convolver(ConvolutionKernel::largestBlock, partitions()));
}

int CabinetSet::maxBlock()
{
    return ConvolutionKernel::blockFor(CabinetResponse::lengthAt(highestRate));
}

int CabinetSet::maxPartitions()
{
    // The block grows in steps with the length, so the count of partitions
    // is largest just below each step: try every length up to the longest.
    int most = 0;
    for (int length = 1; length <= CabinetResponse::lengthAt(highestRate); ++length)
    {
        const int block = ConvolutionKernel::blockFor(length);
        const int parts = length > block ? (length - 1) / block : 0;
        most = parts > most ? parts : most;
    }
    return most;
}
